/*
 * Tests the package download against a local HTTP server. The offer helper builds a minimal update
 * pointing at a served path. The download helper records every progress call and each finish call
 * into an Events record, so tests can check how many bytes were reported, the length passed with
 * them, and whether the finish callback ran. The last test runs download_and_verify against a
 * genuine and a tampered package signed by the same signature.
 */
#include <gtest/gtest.h>

#include "test_server.h"
#include "test_support.h"
#include "update/download.h"

namespace {

using namespace update_test;

// chunks holds the byte count of each progress call, lengths the total passed with that call, and
// finished the number of finish-callback runs.
struct Events {
  std::vector<std::size_t> chunks;
  std::vector<std::optional<std::uint64_t>> lengths;
  int finished = 0;
};

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override { server = TestServer::http(); }

  // Only the download URL, the signature and the settings are filled in. The settings' endpoint
  // "/manifest" is never routed or requested here.
  update::AvailableUpdate offer(const std::string& path, const std::string& signature = "") {
    update::AvailableUpdate update;
    update.download_url = base::parse_url(server->url(path)).value();
    update.signature = signature;
    update.settings = local_settings({server->url("/manifest")});
    return update;
  }

  // The first lambda is the per-chunk progress callback and the second runs when the body has
  // ended.
  base::Result<std::vector<std::uint8_t>> download(const update::AvailableUpdate& update, Events& events) {
    return update::download_update(
        update,
        [&](std::size_t chunk, std::optional<std::uint64_t> length) {
          events.chunks.push_back(chunk);
          events.lengths.push_back(length);
        },
        [&] { ++events.finished; });
  }

  std::unique_ptr<TestServer> server;
};

// The frames hold 70000, 50000 and 9 bytes, 120009 in all, and are sent 30 ms apart, so at least
// three progress calls happen. Every call passes 120009 when the length is announced and nullopt
// otherwise. The download's default Accept is application/octet-stream.
TEST_F(DownloadTest, ReportsEveryFrameWithTheAnnouncedLength) {
  const std::vector<std::string> frames = {std::string(70000, 'a'), std::string(50000, 'b'), std::string(9, 'c')};
  const std::string whole = frames[0] + frames[1] + frames[2];
  for (bool announce : {true, false}) {
    server->route("/package", Reply{.content_type = "application/gzip", .frames = frames,
                                    .announce_length = announce, .frame_delay = std::chrono::milliseconds(30)});
    Events events;
    auto bytes = download(offer("/package"), events);
    ASSERT_TRUE(bytes) << bytes.error().message;
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), whole);
    std::size_t total = 0;
    for (auto chunk : events.chunks) total += chunk;
    EXPECT_EQ(total, whole.size());
    EXPECT_GE(events.chunks.size(), 3u);
    for (const auto& length : events.lengths) {
      EXPECT_EQ(length, announce ? std::optional<std::uint64_t>(whole.size()) : std::nullopt);
    }
    EXPECT_EQ(events.finished, 1);
    EXPECT_EQ(server->requests().back().header("Accept"), "application/octet-stream");
  }
}

// An empty body triggers no progress call, but the finish callback still runs exactly once.
TEST_F(DownloadTest, EmptyBodyOnlyFinishes) {
  server->route("/empty", Reply{.body = ""});
  Events events;
  auto bytes = download(offer("/empty"), events);
  ASSERT_TRUE(bytes) << bytes.error().message;
  EXPECT_TRUE(bytes->empty());
  EXPECT_TRUE(events.chunks.empty());
  EXPECT_EQ(events.finished, 1);
}

// The status message quotes the code with its reason phrase inside backticks. A failed status
// calls neither progress nor finish. A time-out or a refused connection yields the client's own
// error text instead.
TEST_F(DownloadTest, FailuresCarryTheStatusOrTheClientsText) {
  server->route("/gone", Reply{.status = 500, .body = "oops"});
  Events events;
  auto missing = download(offer("/missing"), events);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "`Download request failed with status: 404 Not Found`");
  auto failing = download(offer("/gone"), events);
  ASSERT_FALSE(failing);
  EXPECT_EQ(failing.error().message, "`Download request failed with status: 500 Internal Server Error`");
  EXPECT_TRUE(events.chunks.empty());
  EXPECT_EQ(events.finished, 0);

  server->route("/slow", Reply{.frames = {"a", "b", "c"}, .frame_delay = std::chrono::milliseconds(300)});
  auto slow = offer("/slow");
  // The frames arrive 300 ms apart against a 100 ms time-out.
  slow.timeout = std::chrono::milliseconds(100);
  auto timed_out = download(slow, events);
  ASSERT_FALSE(timed_out);
  EXPECT_TRUE(timed_out.error().message.starts_with("error sending request")) << timed_out.error().message;

  auto refused = offer("/x");
  refused.download_url = base::parse_url("http://127.0.0.1:" + std::to_string(refused_port()) + "/p").value();
  EXPECT_FALSE(download(refused, events));
}

// A caller's Accept replaces the default octet-stream one, and other caller headers are sent
// unchanged.
TEST_F(DownloadTest, KeepsTheCallersHeaders) {
  server->route("/package", Reply{.body = "data"});
  auto update = offer("/package");
  update.headers = {{"Accept", "application/gzip"}, {"Authorization", "Bearer t"}};
  Events events;
  ASSERT_TRUE(download(update, events));
  const auto seen = server->requests().back();
  EXPECT_EQ(seen.header("Accept"), "application/gzip");
  EXPECT_EQ(seen.header("Authorization"), "Bearer t");
}

// Both bodies are checked against the same package_signature(), so only the genuine package
// passes. The tampered one fails with a fixed message.
TEST_F(DownloadTest, DownloadAndVerifyRefusesAPackageThatIsNotTheSignedOne) {
  const auto package = read_text(fixture("package.tar.gz"));
  const auto tampered = read_text(fixture("tampered.tar.gz"));
  server->route("/good", Reply{.body = package, .content_type = "application/gzip"});
  server->route("/bad", Reply{.body = tampered, .content_type = "application/gzip"});

  auto good = update::download_and_verify(offer("/good", package_signature()));
  ASSERT_TRUE(good) << good.error().message;
  EXPECT_EQ(good->size(), package.size());

  int finished = 0;
  auto bad = update::download_and_verify(offer("/bad", package_signature()), {}, [&] { ++finished; });
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "The signature verification failed");
  EXPECT_EQ(finished, 1);  // the body ended before verification
}

}  // namespace
