/*
 * Checks how questions and failures reach the user. show() hands title, text and button labels to
 * the installed presenter and turns the button index it returns into a result code, while
 * reportFailure() ends in an alert and exit code 1, or in an exception when the throw switch is
 * on. The presenter and the switch are static state shared by the tests, so they are put back
 * after use.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "zolibs/gp/Assertion.h"
#include "zolibs/gp/Init_GP.h"
#include "zolibs/gp/MessageBox.h"
#include "zolibs/gp/MessageBoxPresenter.h"

using namespace ZO::GP;

namespace {

// Answers with a scripted button index and remembers what it was shown.
class ScriptedPresenter : public MessageBoxPresenter {
public:
    int answer = 0;
    std::string title;
    std::string message;
    std::vector<std::string> buttons;

    int present(const std::string& t, const std::string& m, const std::vector<std::string>& b) override
    {
        title = t;
        message = m;
        buttons = b;
        return answer;
    }
};

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override { MessageBox::setPresenter(&m_presenter); }
    // The presenter is a member of the fixture and is installed by address, so it must be unhooked
    // before the fixture is destroyed.
    void TearDown() override { MessageBox::setPresenter(nullptr); }
    ScriptedPresenter m_presenter;
};

TEST_F(MessageBoxTest, EachKindAnswersItsResultTable)
{
    struct Case {
        int kind;
        std::vector<std::string> buttons;
        std::vector<int> results; // per button index, then one index beyond
    };
    const std::vector<Case> cases = {
        { 0, { "OK" }, { 0, 7 } },
        { 1, { "CANCEL", "OK" }, { 1, 0, 7 } },
        { 2, { "NO", "YES" }, { 3, 2, 7 } },
        { 3, { "CANCEL", "YES", "NO" }, { 1, 2, 3, 7 } },
        { 4, { "CANCEL", "RETRY" }, { 1, 5, 7 } },
        { 5, { "ABORT", "RETRY", "IGNORE" }, { 4, 5, 6, 7 } },
        // Kinds with no buttons of their own are shown as kind 0.
        { 6, { "OK" }, { 0, 7 } },
        { -1, { "OK" }, { 0, 7 } },
    };
    for (const Case& c : cases) {
        // results is one longer than buttons, so the last round answers with an index that has no
        // button. Kind 1 gives 1 for index 0, 0 for index 1 and 7 for index 2.
        for (std::size_t index = 0; index < c.results.size(); ++index) {
            m_presenter.answer = static_cast<int>(index);
            EXPECT_EQ(MessageBox::show("text", c.kind, "Title"), c.results[index])
                << "kind " << c.kind << " button " << index;
            EXPECT_EQ(m_presenter.buttons, c.buttons) << "kind " << c.kind;
        }
    }
    // A negative index has no button either and gives the same 7 as one past the end.
    m_presenter.answer = -1;
    EXPECT_EQ(MessageBox::show("text", 2, "Title"), 7);
}

TEST_F(MessageBoxTest, UsesTheApplicationNameWhenNoTitleIsGiven)
{
    setApplicationName("KESK");
    m_presenter.answer = 1;
    // The view covers 5 characters of a longer literal with no terminator after them, so show()
    // has to respect the view's length.
    EXPECT_EQ(MessageBox::show(std::string_view("hello world", 5), MessageBox::kNoYes), MessageBox::kResultYes);
    EXPECT_EQ(m_presenter.title, "KESK");
    EXPECT_EQ(m_presenter.message, "hello");
}

// Writes the length of the alert text to stderr, so the death test can see it.
class LengthPresenter : public MessageBoxPresenter {
public:
    int present(const std::string&, const std::string& message, const std::vector<std::string>&) override
    {
        // Only the first 40 characters are printed, but the length is that of the whole text.
        std::fprintf(stderr, "alert[%s] length %zu\n", message.substr(0, 40).c_str(), message.size());
        return 0;
    }
};

TEST(ReportFailureDeathTest, ShowsFileLineAndUsableMessageThenExits)
{
    // The threadsafe style starts the test program afresh for each death test, so the child does
    // not inherit a half-copied set of threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string longMessage(2000, 'm');
    // "Error file.cpp:12" is 17 characters long, so this length shows that the 2000-character
    // message was left out whole. The statement runs only in the child, which leaves the parent's
    // presenter untouched.
    EXPECT_EXIT(
        {
            static LengthPresenter presenter;
            MessageBox::setPresenter(&presenter);
            reportFailure("file.cpp", 12, longMessage.c_str());
        },
        ::testing::ExitedWithCode(1), "alert\\[Error file.cpp:12\\] length 17");

    // Header, blank line and message would come to 6 + 1000 + 2 + 2 + 1000 = 2010 characters; the
    // text is cut to 1023.
    const std::string file(1000, 'f');
    const std::string message(1000, 'm');
    EXPECT_EXIT(
        {
            static LengthPresenter presenter;
            MessageBox::setPresenter(&presenter);
            reportFailure(file.c_str(), 3, message.c_str());
        },
        ::testing::ExitedWithCode(1), "length 1023");

    // Non-ASCII text counts as absent too.
    EXPECT_EXIT(reportFailure("f.cpp", 9, "caf\xc3\xa9"), ::testing::ExitedWithCode(1), "Error f.cpp:9\n");
    EXPECT_EXIT(reportFailure("f.cpp", 10, "it broke"), ::testing::ExitedWithCode(1), "Error f.cpp:10\n\nit broke");
}

TEST(AssertionTest, ThrowSwitchTurnsTheFailureIntoAnException)
{
    Assertion::setThrowOnFailure(true);
    try {
        reportFailure("a.cpp", 5, "bad");
        FAIL() << "no exception";
    } catch (const Assertion::exception& e) {
        EXPECT_STREQ(e.what(), "Assertion in a.cpp:5 bad");
        EXPECT_EQ(e.line(), 5);
    }
    try {
        // With a null message the text ends after the line number, without a trailing space.
        reportFailure("a.cpp", 6, nullptr);
    } catch (const Assertion::exception& e) {
        EXPECT_STREQ(e.what(), "Assertion in a.cpp:6");
    }
    // Left on, the switch would make later failure reports throw instead of exiting.
    Assertion::setThrowOnFailure(false);
}

} // namespace
