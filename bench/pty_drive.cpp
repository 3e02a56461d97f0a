// Drives a full-screen program in an 80 x 25 pseudo-terminal: waits for texts
// to appear in its output and answers with keys, then reports how long it
// took and how much memory the program used.
//
// The output is matched on its printable characters with the terminal's
// escape sequences removed, so a text whose pieces differ in colour still
// matches. Each wait looks only at output after the text the previous wait
// matched.
//
// Usage: textloom_pty_drive [options] STEP... -- COMMAND [ARG...]
//   -t SECONDS     give up (and kill the program) after this long; default 60
//   -C DIR         run the program in DIR
//   -l FILE        write everything the program printed to FILE
//   -o TEXT=KEYS   whenever TEXT appears anew, send KEYS (prompts that may or
//                  may not come, any number of times)
// Steps, in order:
//   -e TEXT        wait until TEXT appears
//   -s KEYS        send keys; \r is Enter, \e Escape, \xHH any byte
//   -m NAME        note the time as NAME
// At the end one line is printed: NAME_ms=... for every mark, total_ms (start
// to exit), cpu_ms (the program's user and system time), maxrss_kb (the
// program's peak resident memory), exit (its exit
// code). The driver fails when a wait times out or the program dies early.

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Step {
  char kind;  // 'e', 's', 'm'
  std::string arg;
};

struct Responder {
  std::string text;
  std::string keys;
  size_t from = 0;
};

std::string decodeKeys(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    char c = s[++i];
    if (c == 'r')
      out += '\r';
    else if (c == 'n')
      out += '\n';
    else if (c == 'e')
      out += '\x1b';
    else if (c == 'x' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else
      out += c;
  }
  return out;
}

// Removes escape sequences from the program's output, across reads.
class Stripper {
 public:
  void feed(const char* data, size_t n, std::string& out) {
    for (size_t i = 0; i < n; ++i) {
      auto b = static_cast<unsigned char>(data[i]);
      switch (state_) {
        case State::Text:
          if (b == 0x1b)
            state_ = State::Escape;
          else if (b == '\n' || b == '\r')
            out += '\n';
          else if (b >= 0x20 && b != 0x7f)
            out += static_cast<char>(b);
          break;
        case State::Escape:
          if (b == '[')
            state_ = State::Csi;
          else if (b == ']')
            state_ = State::Osc;
          else if (b == '(' || b == ')' || b == '*' || b == '+')
            state_ = State::Charset;
          else
            state_ = State::Text;
          break;
        case State::Csi:
          if (b >= 0x40 && b <= 0x7e) state_ = State::Text;
          break;
        case State::Osc:
          if (b == 0x07 || b == 0x1b) state_ = State::Text;
          break;
        case State::Charset:
          state_ = State::Text;
          break;
      }
    }
  }

 private:
  enum class State { Text, Escape, Csi, Osc, Charset };
  State state_ = State::Text;
};

void usage() {
  std::fprintf(
      stderr,
      "usage: textloom_pty_drive [-t S] [-C DIR] [-l FILE] [-o TEXT=KEYS]... STEP... -- CMD [ARG...]\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  double timeout = 60;
  std::string cwd, logFile;
  std::vector<Step> steps;
  std::vector<Responder> responders;
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (i + 1 >= argc) usage();
    std::string v = argv[++i];
    if (a == "-t")
      timeout = std::stod(v);
    else if (a == "-C")
      cwd = v;
    else if (a == "-l")
      logFile = v;
    else if (a == "-o") {
      auto eq = v.rfind('=');
      if (eq == std::string::npos) usage();
      responders.push_back({v.substr(0, eq), decodeKeys(v.substr(eq + 1))});
    } else if (a == "-e")
      steps.push_back({'e', v});
    else if (a == "-s")
      steps.push_back({'s', decodeKeys(v)});
    else if (a == "-m")
      steps.push_back({'m', v});
    else
      usage();
  }
  if (i >= argc) usage();

  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int master = -1;
  auto start = Clock::now();
  pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) {
    std::perror("forkpty");
    return 2;
  }
  if (pid == 0) {
    ::setenv("TERM", "xterm", 1);
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) _exit(127);
    ::execvp(argv[i], argv + i);
    _exit(127);
  }

  auto elapsedMs = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };
  auto sendKeys = [&](const std::string& keys) {
    size_t done = 0;
    while (done < keys.size()) {
      ssize_t n = ::write(master, keys.data() + done, keys.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  };

  std::string transcript;
  Stripper stripper;
  std::ofstream log;
  if (!logFile.empty()) log.open(logFile, std::ios::binary);
  std::vector<std::pair<std::string, double>> marks;
  size_t next = 0, from = 0;
  bool timedOut = false, programEnded = false;
  char buf[65536];

  while (!programEnded) {
    // Carry out every step that can be carried out now.
    while (next < steps.size()) {
      const Step& st = steps[next];
      if (st.kind == 'e') {
        size_t at = transcript.find(st.arg, from);
        if (at == std::string::npos) break;
        from = at + st.arg.size();
      } else if (st.kind == 's') {
        sendKeys(st.arg);
      } else {
        marks.emplace_back(st.arg, elapsedMs());
      }
      ++next;
    }
    if (elapsedMs() > timeout * 1000) {
      timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    pollfd p{master, POLLIN, 0};
    int r = ::poll(&p, 1, 50);
    if (r < 0 && errno != EINTR) break;
    if (r <= 0) continue;
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      programEnded = true;  // EIO: the program and its terminal are gone
      break;
    }
    if (log.is_open()) log.write(buf, n);
    stripper.feed(buf, static_cast<size_t>(n), transcript);
    for (auto& rsp : responders) {
      size_t at = transcript.find(rsp.text, rsp.from);
      if (at != std::string::npos) {
        rsp.from = at + rsp.text.size();
        sendKeys(rsp.keys);
      }
    }
  }

  int status = 0;
  rusage ru{};
  ::wait4(pid, &status, 0, &ru);
  double total = elapsedMs();
  ::close(master);
  // The rest of the steps may have waited for the very last output.
  while (next < steps.size()) {
    const Step& st = steps[next];
    if (st.kind == 'e') {
      size_t at = transcript.find(st.arg, from);
      if (at == std::string::npos) break;
      from = at + st.arg.size();
    } else if (st.kind == 'm') {
      marks.emplace_back(st.arg, total);
    } else {
      break;
    }
    ++next;
  }

  for (const auto& [name, ms] : marks) std::printf("%s_ms=%.1f ", name.c_str(), ms);
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
  };
  std::printf("total_ms=%.1f cpu_ms=%.1f maxrss_kb=%ld exit=%d\n", total, ms(ru.ru_utime) + ms(ru.ru_stime),
              ru.ru_maxrss, code);
  if (timedOut || next < steps.size()) {
    std::fprintf(stderr, "textloom_pty_drive: %s at step %zu of %zu",
                 timedOut ? "timed out" : "the program ended", next + 1, steps.size());
    if (next < steps.size()) std::fprintf(stderr, " (%c %s)", steps[next].kind, steps[next].arg.c_str());
    std::fprintf(stderr, "\n");
    return 1;
  }
  return 0;
}
