// The document: it owns the connection, the start-up ends the process when the core cannot
// be reached, and the document routes the three File commands to the view.
#include <string>
#include <vector>

#include "app/korvix_doc.h"
#include "app/link_failure_printer.h"
#include "link_test_support.h"
#include "platform/message_box.h"
#include "platform/process_exit.h"

namespace {

using linktest::Capture;
using testsupport::Words;

// Message boxes and exits are recorded in one list, so their order, and that the code goes on
// after an exit, can be checked.
class DocTest : public linktest::LinkTest {
  protected:
    void SetUp() override {
        LinkTest::SetUp();
        platform::SetMessageBoxHandler([this](const std::string& text, const std::string& caption) {
            events.push_back("box " + caption + ": " + text);
        });
        platform::SetExitHandler(
            [this](int code) { events.push_back("exit " + std::to_string(code)); });
        auto p = driverlink::DefaultConnectionPlatform();
        // Each opening gets the scripted device, or a null device with error 2 when deviceOpens is
        // false.
        p.openDevice = [this](const std::string&) -> platform::OpenedDevice {
            if (deviceOpens) return {device};
            return {nullptr, 2};
        };
        UseForm(2, p);
        // With the slot empty, the connection has to open its device through openDevice above.
        WithDevice()->InstallDevice(nullptr);  // the connection opens its own
    }
    void TearDown() override {
        LinkTest::TearDown();
        platform::SetMessageBoxHandler(nullptr);
        platform::SetExitHandler(nullptr);
    }
    // The two replies an opening uses, so a successful opening makes exactly two calls on the
    // device.
    void QueueSuccessfulOpening() {
        device->Queue(linktest::Ok(Words({3})));
        device->Queue(linktest::Ok(Words({0})));
    }

    // The File requests as the view would be asked.
    class RecordingFiles final : public app::FileRequests {
      public:
        void PostFileSave() override { posted.push_back("save"); }
        void PostFileSaveAs() override { posted.push_back("save as"); }
        void PostFileOpen() override { posted.push_back("open"); }
        std::vector<std::string> posted;
    };

    bool deviceOpens = true;
    std::vector<std::string> events;
    linktest::RecordingLoop loop;
    linktest::RecordingView view;
    RecordingFiles files;
};

TEST_F(DocTest, UnreachableCoreShowsTheBoxThenEndsTheProcessWithMinusOne) {
    deviceOpens = false;
    auto streams = Capture([&] {
        app::CKorvixDoc doc(loop, *link, view, files);
        app::OpenConnectionOrExit(doc);
        events.push_back("returned");
    });
    // Only the first 21 characters, the length of this line, are compared; whatever follows is not
    // checked.
    EXPECT_EQ(streams.out.substr(0, 21), "Invalid handle value\n");
    // The box comes before the exit, and "returned" shows that the recorded exit handler let the
    // call return.
    EXPECT_EQ(events, (std::vector<std::string>{
                          "box Error: Registering at NXB failed.\nThe NXB is possibly not running"
                          "           ",
                          "exit -1", "returned"}));
}

TEST_F(DocTest, LifeOfTheDocumentIsTheLifeOfTheConnection) {
    QueueSuccessfulOpening();
    {
        app::CKorvixDoc doc(loop, *link, view, files);
        EXPECT_FALSE(link->Inspect().readerRunning);
        app::OpenConnectionOrExit(doc);
        EXPECT_TRUE(link->Inspect().readerRunning);
        EXPECT_TRUE(doc.OnNewDocument());
        doc.Serialize(true);
        doc.Serialize(false);
        EXPECT_EQ(device->Calls().size(), 2u) << "a new document touches no connection";
    }
    // No box and no exit were recorded during the document's whole life.
    EXPECT_TRUE(events.empty());
    const auto calls = device->Calls();
    // The third call is made while the document is destroyed at the end of the block above.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].code, 0x88882060u) << "unregistered";
    EXPECT_TRUE(device->Closed());
    EXPECT_FALSE(link->Inspect().readerRunning);
}

TEST_F(DocTest, FileCommandsPostToTheViewInOrder) {
    QueueSuccessfulOpening();
    app::CKorvixDoc doc(loop, *link, view, files);
    app::OpenConnectionOrExit(doc);
    EXPECT_TRUE(doc.OnCommand(app::ID_FILE_OPEN));
    EXPECT_TRUE(doc.OnCommand(app::ID_FILE_SAVE));
    EXPECT_TRUE(doc.OnCommand(app::ID_FILE_SAVE_AS));
    // Returns false for a command the document does not route.
    EXPECT_FALSE(doc.OnCommand(57600));  // New is the framework's
    EXPECT_EQ(files.posted, (std::vector<std::string>{"open", "save", "save as"}));
    EXPECT_TRUE(events.empty());
}

}  // namespace
