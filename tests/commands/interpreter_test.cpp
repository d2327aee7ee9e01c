// The interpreter beyond single lines: the second search after the lists were read again,
// output without an active view, long lines and the tokens.
#include <gtest/gtest.h>

#include "command_fixture.h"

namespace commandtest {
namespace {

using Lines = std::vector<std::string>;

class InterpreterTest : public CommandFixture {
  protected:
    // Adds to Abc, just before its lists are read again after a first search missed: the
    // start-up rebuild and the line's rebuild come first.
    void AddToAbcBeforeReread(std::function<void(FakeModule&)> change) {
        const size_t rereadIndex = 2 * SampleRebuild().size();
        core_->BeforeRequest(rereadIndex,
                             [change](std::vector<FakeModule>& modules) { change(modules[0]); });
    }
};

TEST_F(InterpreterTest, CategoryFoundOnlyAfterRereadIsConfirmedWithShortLine) {
    StartCore();
    AddToAbcBeforeReread([](FakeModule& abc) {
        abc.categories.push_back({4, "late", "Added later", 0, 0});
    });
    RunLine("abc late 4");
    EXPECT_EQ(NewRequests(),
              Join({SampleRebuild(), {"cats 7", "acts 7 0", "acts 7 2", "clevel 7 4 4"}}));
    EXPECT_EQ(Handled(), (Lines{"S view echo abc late 4", "S view text Set late Added later to 4",
                                "P frame refreshcommands"}));
    EXPECT_EQ(CategoryState("abc"), "init:1:5 io:0:0 reset:1:3 late:1:4");
}

TEST_F(InterpreterTest, ActionFoundOnlyAfterRereadIsRun) {
    StartCore();
    AddToAbcBeforeReread([](FakeModule& abc) { abc.actions.push_back({13, "new", "New action"}); });
    RunLine("abc new 1 2");
    EXPECT_EQ(NewRequests(),
              Join({SampleRebuild(), {"cats 7", "acts 7 0", "acts 7 3", "exec 7 13 1 2 0"}}));
    EXPECT_EQ(Handled(), (Lines{"S view echo abc new 1 2", "P frame refreshcommands"}));
}

TEST_F(InterpreterTest, ListingShowsWhatTheCoreReportsAtThatMoment) {
    StartCore();
    // Between the line's rebuild and the listing's own reading, io is switched on.
    core_->BeforeRequest(2 * SampleRebuild().size(), [](std::vector<FakeModule>& modules) {
        modules[0].categories[1].enabled = 1;
        modules[0].categories[1].level = 6;
    });
    RunLine("abc");
    const Lines handled = Handled();
    ASSERT_GE(handled.size(), 4u);
    EXPECT_EQ(handled[3], "S view text io   (Input and output)   [6]");
}

TEST_F(InterpreterTest, WithoutActiveViewRequestsAndRegistryCopyStillChange) {
    StartCore();
    reports_.RemoveView();
    RunLine("abc io 7");
    RunLine("abc");
    RunLine(".level 3 xyz");
    RunLine(".log");
    EXPECT_EQ(Handled(), (Lines{"P frame refreshcommands", "P frame refreshcommands",
                                "P frame refreshcommands"}));
    EXPECT_EQ(NewRequests(), Join({SampleRebuild(),
                                   {"clevel 7 2 7"},
                                   SampleRebuild(),
                                   {"cats 7", "acts 7 0", "acts 7 2"},
                                   SampleRebuild(),
                                   SampleRebuild()}));

    reports_.RemoveFrame();
    RunLine("abc init");
    EXPECT_EQ(Handled(), Lines{});
    EXPECT_EQ(CategoryState("abc"), "init:0:5 io:1:7 reset:1:3");
}

TEST_F(InterpreterTest, ExecuteTakesTheFirst255Characters) {
    StartCore();
    // The driver name lies beyond the 255th character, so this is the global form.
    std::string line = ".level 3";
    line.resize(255, ' ');
    line += "abc";
    interpreter_->Execute(line);
    reports_.Drain();
    EXPECT_EQ(NewRequests(), Join({SampleRebuild(), {"glevel 3"}}));
    EXPECT_EQ(Handled(), Lines{"P view alllevel 3"});
    EXPECT_EQ(interpreter_->TokenCount(), 2);

    // A long text with no terminator of its own: one token of 255 characters.
    const std::string longWord(1000, 'a');
    interpreter_->Execute(std::string_view(longWord.data(), 600));
    ASSERT_EQ(interpreter_->TokenCount(), 1);
    EXPECT_EQ(interpreter_->CurrentTokens()[0], std::string(255, 'a'));
}

TEST_F(InterpreterTest, TokensSplitAtBlanksCommasTabsAndNewlinesOnly) {
    StartCore();
    const std::pair<std::string, Lines> lines[] = {
        {"a,b\tc\nd e", {"a", "b", "c", "d", "e"}},
        {"  a ,, b  ", {"a", "b"}},
        {"a b c d e f g", {"a", "b", "c", "d", "e"}},
        {"a\rb;c", {"a\rb;c"}},
        {",\t\n ", {}},
    };
    for (const auto& [line, tokens] : lines) {
        interpreter_->Execute(line);
        ASSERT_EQ(interpreter_->TokenCount(), int(tokens.size())) << line;
        for (size_t i = 0; i < tokens.size(); ++i) {
            EXPECT_EQ(interpreter_->CurrentTokens()[i], tokens[i]) << line;
        }
    }
}

TEST_F(InterpreterTest, LineOfDelimitersNeitherRebuildsNorAnswers) {
    StartCore();
    EXPECT_EQ(interpreter_->Execute(" , \t"), 1);
    reports_.Drain();
    EXPECT_EQ(NewRequests(), Lines{});
    EXPECT_EQ(Handled(), Lines{});
}

}  // namespace
}  // namespace commandtest
