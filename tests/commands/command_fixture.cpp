/*
 * Builds the command fixture's steps. StartCore installs a fresh scripted core into the link and
 * then creates the interpreter; the requests sent while it is created are consumed by NewRequests,
 * so a test sees only those of its own lines. RunLine runs a line and then drains the posted
 * reports, and NewRequests hands out the core's request log by a running counter.
 */
#include "command_fixture.h"

#include "commands/run_command_line.h"
#include "commands/text_case.h"

namespace commandtest {

void CommandFixture::SetUp() {}

void CommandFixture::TearDown() {
    // Ended here so it never outlives reports_, which is declared after it and destroyed first.
    interpreter_.reset();
}

void CommandFixture::StartCore(std::vector<FakeModule> modules) {
    core_ = std::make_shared<ScriptedCore>(std::move(modules));
    // A new core starts with an empty request log, so the counter starts again.
    requestsSeen_ = 0;
    link_.InstallDevice(core_);
    StartInterpreter();
}

void CommandFixture::StartInterpreter() {
    interpreter_ = std::make_unique<commands::CommandInterpreter>(link_, reports_);
    NewRequests();
}

void CommandFixture::RunLine(std::string_view line) {
    commands::RunCommandLine(*interpreter_, line);
    reports_.Drain();
}

std::vector<std::string> CommandFixture::NewRequests() {
    std::vector<std::string> all = core_->Requests();
    // The counter marks what was handed out before: with 11 seen and 12 logged, only the last
    // request is returned.
    std::vector<std::string> fresh(all.begin() + std::ptrdiff_t(requestsSeen_), all.end());
    requestsSeen_ = all.size();
    return fresh;
}

std::string CommandFixture::CategoryState(std::string_view driver) const {
    std::string state;
    driverlink::CategoryRecord category{};
    // Reads categories by index until GetCategory reports no more; a driver with none gives an
    // empty text.
    for (uint32_t i = 0; interpreter_->GetCategory(category, driver, i); ++i) {
        AppendCategoryState(state, category);
    }
    return state;
}

void AppendCategoryState(std::string& state, const driverlink::CategoryRecord& category) {
    if (!state.empty()) state += " ";
    state += std::string(commands::FieldText(category.name)) + ":" +
             std::to_string(category.enabled) + ":" + std::to_string(category.level);
}

std::vector<std::string> SampleRebuild() {
    return {"list 0",   "list 3",   "cats 7", "acts 7 0", "acts 7 2", "cats 9",
            "acts 9 0", "acts 9 0", "cats 4", "acts 4 0", "acts 4 1"};
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> joined;
    for (const auto& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

}  // namespace commandtest
