// The key sequences of a terminal type, from its terminfo entry. Kept apart
// from the rest of the harness: term.h defines macros with common names.

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "pty_terminal.h"

// Last: these define macros such as `columns` and `lines`.
#include <curses.h>
#include <term.h>

namespace e2e {

namespace {

// The terminfo capability of each key that has one.
const char* capabilityOf(Key key) {
  switch (key) {
    case Key::Backspace:
      return "kbs";
    case Key::Left:
      return "kcub1";
    case Key::Right:
      return "kcuf1";
    case Key::Up:
      return "kcuu1";
    case Key::Down:
      return "kcud1";
    case Key::Home:
      return "khome";
    case Key::End:
      return "kend";
    case Key::Delete:
      return "kdch1";
    case Key::F1:
      return "kf1";
    case Key::Enter:
    case Key::Escape:
      return nullptr;
  }
  return nullptr;
}

// Loads the entry of `term` and takes the strings of every key from it.
std::map<Key, std::string> loadKeys(const std::string& term) {
  std::map<Key, std::string> out;
  int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  int err = 0;
  TERMINAL* previous = cur_term;
  if (setupterm(const_cast<char*>(term.c_str()), fd, &err) == OK) {
    for (Key key : {Key::Backspace, Key::Left, Key::Right, Key::Up, Key::Down, Key::Home, Key::End,
                    Key::Delete, Key::F1}) {
      char* s = tigetstr(const_cast<char*>(capabilityOf(key)));
      if (s != nullptr && s != reinterpret_cast<char*>(-1)) out[key] = s;
    }
    del_curterm(cur_term);
    set_curterm(previous);
  }
  if (fd >= 0) ::close(fd);
  return out;
}

}  // namespace

std::string keySequence(const std::string& term, Key key) {
  if (key == Key::Enter) return "\r";
  if (key == Key::Escape) return "\x1b";
  static std::mutex lock;
  static std::map<std::string, std::map<Key, std::string>> cache;
  std::lock_guard<std::mutex> guard(lock);
  auto it = cache.find(term);
  if (it == cache.end()) it = cache.emplace(term, loadKeys(term)).first;
  auto found = it->second.find(key);
  if (found == it->second.end()) {
    ADD_FAILURE() << "TERM=" << term << " defines no " << capabilityOf(key);
    return "";
  }
  return found->second;
}

}  // namespace e2e
