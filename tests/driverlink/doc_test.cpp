// The document: it owns the connection, ends the process when the core cannot be reached,
// and routes the three File commands to the active view.
#include <string>
#include <vector>

#include "driverlink/connection.h"
#include "driverlink/korvix_doc.h"
#include "link_test_support.h"
#include "platform/application.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/process_exit.h"

namespace {

using linktest::Capture;
using testsupport::Words;

class DocTest : public linktest::LinkTest {
  protected:
    void SetUp() override {
        LinkTest::SetUp();
        driverlink::InstallDevice(nullptr);
        platform::SetMessageBoxHandler([this](const std::string& text, const std::string& caption) {
            events.push_back("box " + caption + ": " + text);
        });
        platform::SetExitHandler(
            [this](int code) { events.push_back("exit " + std::to_string(code)); });
        auto p = driverlink::DefaultConnectionPlatform();
        p.openDevice = [this](const std::string&,
                              uint32_t* error) -> std::shared_ptr<platform::Device> {
            if (deviceOpens) return device;
            *error = 2;
            return nullptr;
        };
        driverlink::SetConnectionPlatform(p);
    }
    void TearDown() override {
        platform::SetMessageBoxHandler(nullptr);
        platform::SetExitHandler(nullptr);
        driverlink::SetConnectionPlatform(driverlink::DefaultConnectionPlatform());
        linktest::ClearApplication();
        LinkTest::TearDown();
    }
    void QueueSuccessfulOpening() {
        device->Queue(linktest::Ok(Words({3})));
        device->Queue(linktest::Ok(Words({0})));
    }

    bool deviceOpens = true;
    std::vector<std::string> events;
};

TEST_F(DocTest, UnreachableCoreShowsTheBoxThenEndsTheProcessWithMinusOne) {
    deviceOpens = false;
    auto streams = Capture([&] {
        driverlink::CKorvixDoc doc;
        events.push_back("constructed");
    });
    EXPECT_EQ(streams.out.substr(0, 21), "Invalid handle value\n");
    EXPECT_EQ(events, (std::vector<std::string>{
                          "box Error: Registering at NXB failed.\nThe NXB is possibly not running"
                          "           ",
                          "exit -1", "constructed"}));
}

TEST_F(DocTest, LifeOfTheDocumentIsTheLifeOfTheConnection) {
    QueueSuccessfulOpening();
    {
        driverlink::CKorvixDoc doc;
        EXPECT_TRUE(driverlink::InspectConnection().readerRunning);
        EXPECT_TRUE(doc.OnNewDocument());
        doc.Serialize(true);
        doc.Serialize(false);
        EXPECT_EQ(device->Calls().size(), 2u) << "a new document touches no connection";
    }
    EXPECT_TRUE(events.empty());
    const auto calls = device->Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].code, 0x88882060u) << "unregistered";
    EXPECT_TRUE(device->Closed());
    EXPECT_FALSE(driverlink::InspectConnection().readerRunning);
}

TEST_F(DocTest, FileCommandsPostToTheActiveViewInOrder) {
    QueueSuccessfulOpening();
    linktest::RecordingLoop loop;
    linktest::RecordingView view;
    auto& app = platform::Application::Instance();
    app.SetLoop(&loop);
    driverlink::CKorvixDoc doc;

    EXPECT_TRUE(doc.OnCommand(driverlink::ID_FILE_OPEN));  // no view yet: nothing happens
    EXPECT_TRUE(loop.Posted().empty());

    app.SetActiveView(&view);
    EXPECT_TRUE(doc.OnCommand(driverlink::ID_FILE_OPEN));
    EXPECT_TRUE(doc.OnCommand(driverlink::ID_FILE_SAVE));
    EXPECT_TRUE(doc.OnCommand(driverlink::ID_FILE_SAVE_AS));
    EXPECT_FALSE(doc.OnCommand(57600));  // New is the framework's
    const auto posted = loop.Posted();
    ASSERT_EQ(posted.size(), 3u);
    const uint32_t expected[] = {platform::WM_FILEOPEN, platform::WM_FILESAVE,
                                 platform::WM_FILESAVEAS};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(posted[i].target, &view);
        EXPECT_EQ(posted[i].message, expected[i]);
        EXPECT_EQ(posted[i].wParam, 0u);
        EXPECT_EQ(posted[i].lParam, 0);
    }
    EXPECT_TRUE(view.Handled().empty()) << "posted, not sent";
}

}  // namespace
