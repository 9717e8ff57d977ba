// Requests of the page through the command channel, answered with the envelope as a value.
#include <string>
#include <vector>

#include "support/window_fixture.hpp"

namespace tolvane::test {
namespace {

using nlohmann::json;

// The fixture leaves OCR without its runtime library, yet the command itself succeeds: the reason
// comes inside the value, not as the envelope's error.
TEST_F(WindowTest, OcrStatusIsAnsweredWithTheReasonOcrIsOff) {
  const json answer = request({{"kind", "cmd"}, {"name", "ocr_status"}, {"args", json::object()}});
  ASSERT_EQ(answer["ok"], true) << answer;
  EXPECT_EQ(answer["value"]["ready"], false);
  // The runtime library named for the test is missing, and the text says which.
  const std::string missing =
      "ไม่พบไฟล์ onnxruntime ที่ " + (data_home() / "missing-onnxruntime.so").string() + " — ติดตั้งโปรแกรมใหม่";
  ASSERT_TRUE(answer["value"]["error"].is_string()) << answer;
  // Only the end is compared, so the answer may put words before this sentence.
  EXPECT_TRUE(answer["value"]["error"].get<std::string>().ends_with(missing)) << answer;
}

// An error meant for the user is an object keyed by its kind, unlike the plain text that refused
// requests get.
TEST_F(WindowTest, AppErrorArrivesAsAnObject) {
  const json status = request({{"kind", "cmd"}, {"name", "ocr_status"}, {"args", json::object()}});
  const json answer = request({{"kind", "cmd"}, {"name", "cancel_job"}, {"args", {{"jobId", 1}}}});
  // The expected text is built from the reason that ocr_status gave, so the two answers must
  // agree. Comparing whole objects also rules out extra keys in the envelope.
  EXPECT_EQ(answer, (json{{"ok", false},
                          {"error", {{"User", "โปรแกรมอ่านเอกสาร (OCR) ใช้งานไม่ได้: " +
                                                  status["value"]["error"].get<std::string>()}}}}));
}

TEST_F(WindowTest, UnknownCommandsAreRefusedWithAText) {
  // Names are compared exactly.
  for (const std::string name : {"no_such_command", "OCR_STATUS", "ocr_status ", ""}) {
    const json answer = request({{"kind", "cmd"}, {"name", name}, {"args", json::object()}});
    EXPECT_EQ(answer["ok"], false) << name;
    ASSERT_TRUE(answer["error"].is_string()) << answer;
    // The text must name the refused command, so a failed call can be traced; for the empty name
    // find gives 0 and this holds for whatever text came.
    EXPECT_NE(answer["error"].get<std::string>().find(name), std::string::npos) << answer;
  }
}

TEST_F(WindowTest, MessagesThatAreNoRequestsAreRefusedWithAText) {
  const std::vector<std::string> messages = {
      R"("ocr_status")", "42", "null", "[]",
      R"({"name":"ocr_status"})",                     // no kind
      R"({"kind":"cmd"})",                            // no name
      R"({"kind":"cmd","name":7})",                   // a name that is not a text
      R"({"kind":"other","name":"ocr_status"})",      // a kind the shell does not serve
  };
  for (const std::string& message : messages) {
    // The message is pasted in as a JavaScript expression, which JSON text already is, so values
    // that are not even objects reach the channel unchanged.
    const json answer = js("return await window.webkit.messageHandlers.tolvane.postMessage(" + message + ");");
    EXPECT_EQ(answer["ok"], false) << message;
    EXPECT_TRUE(answer["error"].is_string()) << message << " -> " << answer;
  }
  // The channel still answers afterwards.
  EXPECT_EQ(request({{"kind", "cmd"}, {"name", "ocr_status"}, {"args", json::object()}})["ok"], true);
}

// Three requests are sent before an answer is awaited, chosen so that their answers differ in
// shape: an error object, a value and an error text.
TEST_F(WindowTest, ConcurrentRequestsEachGetTheirOwnAnswer) {
  const json answers = js(R"(
    const post = m => window.webkit.messageHandlers.tolvane.postMessage(m);
    return await Promise.all([
      post({kind: 'cmd', name: 'cancel_job', args: {jobId: 1}}),
      post({kind: 'cmd', name: 'ocr_status', args: {}}),
      post({kind: 'cmd', name: 'nope', args: {}}),
    ]);)");
  // Promise.all keeps the order of the requests, whichever is answered first, so the index tells
  // which request an answer belongs to.
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_TRUE(answers[0]["error"].contains("User")) << answers;
  EXPECT_EQ(answers[1]["value"]["ready"], false) << answers;
  EXPECT_TRUE(answers[2]["error"].is_string()) << answers;
}

}  // namespace
}  // namespace tolvane::test
