/*
 * Puts a database and a text file on disk, runs the session state machine from a chosen state with
 * scripted keys, and records the states it passes through. Both kinds of import go through
 * setPaths, which writes the database if the test has not done so and then takes the `before`
 * image that faults() compares with. A test must therefore change the files before it calls the
 * import, or its own changes count as the import's.
 */
#include "support/import_fixture.h"

#include "support/chosen_files.h"

namespace testing_support {

Bytes L(uint8_t flag, const std::string& chars) {
  Bytes b;
  b.push_back(flag);
  for (char ch : chars) b.push_back(static_cast<uint8_t>(ch));
  b.push_back(0);
  return b;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void ScreenKeepingConsole::clear() {
  cleared_.push_back(dump());
  MemoryConsole::clear();
}

void ImportFixture::textFile(const std::string& bytes) { writeFile(dir / "TEXT.TXT", bytes); }

void ImportFixture::textLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  textFile(text);
}

void ImportFixture::writeDatabase() {
  db.write(dir.path());
  written_ = true;
}

void ImportFixture::setPaths() {
  if (!written_) writeDatabase();
  chooseFiles(session.v, dir.typed(), dir.typed(), "text.txt");
  // As the session has it once the entry screen was built.
  session.trapArmed = true;
  before = DatabaseImage::of(dir.path());
}

void ImportFixture::importInto(int rin) {
  setPaths();
  session.v.LastKey = console::Key::character('Y');
  session.v.TargetRin = rin;
  runFrom(app::SessionState::Import);
}

void ImportFixture::importToAll() {
  setPaths();
  session.v.TargetMode = "A";
  // The answer to the confirmation comes before any key the test scripted.
  std::vector<console::Key> keys;
  while (console.keysLeft() > 0) keys.push_back(console.nextKey());
  // The keys taken out above go back behind the "y" in their old order.
  console.keys("y");
  for (const auto& k : keys) console.key(k);
  runFrom(app::SessionState::AllConfirm);
}

void ImportFixture::runFrom(app::SessionState state) {
  trail.clear();
  app::RunHooks hooks;
  hooks.beforeState = [&](app::SessionState next) {
    trail += (trail.empty() ? "" : " > ") + std::string(app::stateName(next));
    return true;
  };
  hooks.trapped = [&](const paf::Failure&) { trail += " > trap"; };
  // " > Exit" is added only when the run returns; a script that runs dry throws out of it and
  // marks the last state entered instead.
  try {
    app::run(session, state, hooks);
    trail += " > Exit";
  } catch (const console::ScriptExhausted&) {
    trail += "?";
  }
}

}  // namespace testing_support
