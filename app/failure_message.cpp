/*
 * Turns a paf::Failure into the one sentence that the command line prints. failureMessage takes
 * the first special case that fits and otherwise joins the file, what could not be done with it,
 * the failure's detail and the reason for its errno. The file's name goes through pathOnDisk
 * first, so every form of the sentence spells it alike. pastOf also serves the failure line of the
 * full-screen program, so a change to its words or to its null results shows there too.
 */
#include "app/failure_message.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include "app/session_step.h"
#include "paf/database.h"
#include "paf/file_access.h"

namespace app {

namespace {

using paf::Category;
using paf::Operation;

// Compares byte by byte without regard to case. The casts to unsigned char are needed because
// tolower is undefined for a negative char other than EOF.
bool sameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Why the system refused, as the end of a sentence.
std::string reasonOf(int error) {
  switch (error) {
    case ENOENT:
      return "there is no such file or directory";
    case ENOTDIR:
      return "a part of its path is not a directory";
    case EACCES:
    case EPERM:
      return "permission denied";
    case EROFS:
      return "the file system is read-only";
    case ENOSPC:
      return "the disk is full";
    case EDQUOT:
      return "the disk quota is used up";
    case EFBIG:
      return "it would grow past the size limit for files";
    case ENOMEM:
      return "not enough memory";
    case ELOOP:
      return "its path holds a symbolic link that is not followed here, or a loop of links";
    case EISDIR:
      return "it is a directory";
    case ENAMETOOLONG:
      return "its name is too long";
    case EMFILE:
    case ENFILE:
      return "too many files are open";
    case EIO:
      return "the disk reported an input/output error";
    case EEXIST:
      return "a file of that name is in the way";
    case EBADF:
      return "the file is not open";
    case EINVAL:
      return "the request was not valid";
    // On Linux EAGAIN has the same value, so a case of its own for it would not compile there.
    case EWOULDBLOCK:
      return "another program holds it";
    default: {
      // The system's own text follows a colon in the sentence, hence the small first letter.
      std::string reason = std::strerror(error);
      if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
      return reason;
    }
  }
}

// The same, as "to ..." after "not enough memory".
const char* infinitiveOf(Operation op) {
  switch (op) {
    case Operation::Open:
      return "open";
    case Operation::WriteRecord:
      return "write";
    case Operation::Close:
      return "close";
    case Operation::Delete:
      return "delete";
    case Operation::Sync:
      return "save to the disk";
    case Operation::Lock:
      return "lock";
    case Operation::Journal:
      return "keep the journal of";
    // The three reading operations come here, and so does Other.
    default:
      return "read";
  }
}

}  // namespace

// What could not be done with the file ("read"), or nothing for the
// operations that are told by their detail alone.
const char* pastOf(paf::Operation op) {
  using paf::Operation;
  switch (op) {
    case Operation::Open:
      return "opened";
    case Operation::ReadRecord:
    case Operation::ReadLine:
    case Operation::FileLength:
      return "read";
    case Operation::WriteRecord:
      return "written";
    case Operation::Close:
      return "closed";
    case Operation::Delete:
      return "deleted";
    case Operation::Sync:
      return "saved to the disk";
    case Operation::Lock:
      return "locked";
    case Operation::Journal:
    case Operation::Other:
      return nullptr;
  }
  // Reached only by a value outside the cases above, since the switch has no default.
  return nullptr;
}

// The separator stays with the directory: "paf/notes2.dat" splits into "paf/" and "notes2.dat".
// Without a separator the directory is empty and the whole path is the name.
std::string pathOnDisk(std::string_view path) {
  const size_t cut = path.find_last_of("/\\");
  const std::string_view dir = path.substr(0, cut == std::string_view::npos ? 0 : cut + 1);
  std::string name(path.substr(dir.size()));
  for (paf::PafFile file :
       {paf::PafFile::Individuals, paf::PafFile::Names, paf::PafFile::Marriages, paf::PafFile::Notes})
    if (sameLetters(name, paf::fileName(file))) name = std::string(paf::fileName(file));
  // A paf::Failure from hostPath must not replace the failure being reported, so the path then
  // comes back as it was given.
  try {
    return paf::hostPath(std::string(dir) + name);
  } catch (const paf::Failure&) {
    return std::string(path);  // a name that no path of this system stands for
  }
}

std::string failureMessage(const paf::Failure& f) {
  const std::string file = f.path().empty() ? "a file" : pathOnDisk(f.path());
  // The special cases come before the general sentence because each leaves out the errno, and only
  // the damaged one keeps the detail.
  if (stepOf(f) == SessionStep::LineFilter)
    return file + " holds a line too long for a text file; it seems not to be one";
  if (f.category() == Category::NoMemory)
    return std::string("not enough memory to ") + infinitiveOf(f.operation()) + " " + file;
  if (f.category() == Category::Damaged)
    return file + " is damaged: " + f.detail() + "; notescan check shows the problems of its notes";
  if (f.operation() == Operation::Lock && f.category() == Category::InUse)
    return "the PAF database in " + file + " is in use by another program; try again when it has finished";
  std::string why = f.detail();
  // An errno of 0 means there is no system reason to add. A detail, when present, comes first,
  // then a colon and the reason.
  if (f.error() != 0) why += (why.empty() ? "" : ": ") + reasonOf(f.error());
  const char* past = pastOf(f.operation());
  std::string line = past ? file + " could not be " + past : file;
  // With neither detail nor errno, an operation without a verb, such as Journal, gives "FILE
  // failed"; with a reason it gives "FILE: reason".
  return why.empty() ? line + (past ? "" : " failed") : line + ": " + why;
}

}  // namespace app
