// The notification options record, the schedule kinds and the notify command over the headless
// shell.
#include <gtest/gtest.h>

#include <thread>

#include "headless_app.h"
#include "integration/notification_facility.h"
#include "integration/notification_options.h"

namespace {

using integration::read_notification_options;
using shell::Json;
using namespace integration_test;

TEST(NotificationOptions, AcceptsEveryFieldOfItsTypeAndNullWhereNoneIsAllowed) {
  // The id is the smallest 32-bit value and unknownKey is not a field, so acceptance shows that
  // the full int32 range fits and that unknown keys are ignored.
  const Json full = Json::parse(R"({
    "id": -2147483648, "channelId": "c", "title": "t", "body": "b", "largeBody": "l", "summary": "s",
    "actionTypeId": "a", "group": "g", "groupSummary": true, "sound": "ding", "inboxLines": ["x", "y"],
    "icon": "i", "largeIcon": "li", "iconColor": "#fff",
    "attachments": [{"id": "a1", "url": "https://example.com/a.png"}],
    "extra": {"k": [1, {"n": null}]}, "ongoing": false, "autoCancel": true, "silent": true,
    "schedule": {"at": {"date": "2001-02-03T04:05:06.789Z"}}, "unknownKey": {"anything": 1}})");
  auto read = read_notification_options(full);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->id, -2147483648);
  EXPECT_EQ(read->title, "t");
  EXPECT_EQ(read->body, "b");
  EXPECT_EQ(read->sound, "ding");
  EXPECT_EQ(read->icon, "i");

  // Null is allowed for the optional text fields and for schedule, and reads back as an empty
  // optional.
  auto nulls = read_notification_options(Json::parse(R"({"channelId": null, "title": null, "body": null,
    "largeBody": null, "summary": null, "actionTypeId": null, "group": null, "sound": null, "icon": null,
    "largeIcon": null, "iconColor": null, "schedule": null})"));
  ASSERT_TRUE(nulls) << nulls.error().message;
  EXPECT_FALSE(nulls->title);
  EXPECT_FALSE(nulls->body);
  // An empty object passes, so no field is required.
  EXPECT_TRUE(read_notification_options(Json::object()));
}

TEST(NotificationOptions, RejectsWrongTypesAndNullWhereTheFieldHasADefault) {
  // A non-object top level fails. So does null for fields that have a default (id, the booleans,
  // inboxLines, attachments, extra). An id outside int32 or with a fraction fails, such as
  // 2147483648 or 1.5. An attachment without both a string id and a parseable URL fails too.
  const char* rejected[] = {
      R"([])", R"("text")", R"(null)",
      R"({"id": null})", R"({"id": "1"})", R"({"id": 2147483648})", R"({"id": -2147483649})", R"({"id": 1.5})",
      R"({"title": 5})", R"({"body": true})", R"({"sound": []})", R"({"icon": {}})", R"({"channelId": 1})",
      R"({"largeBody": 1})", R"({"summary": 1})", R"({"actionTypeId": 1})", R"({"group": 1})",
      R"({"largeIcon": 1})", R"({"iconColor": 1})",
      R"({"groupSummary": null})", R"({"ongoing": "yes"})", R"({"autoCancel": 1})", R"({"silent": null})",
      R"({"inboxLines": null})", R"({"inboxLines": "x"})", R"({"inboxLines": [1]})",
      R"({"attachments": null})", R"({"attachments": {}})", R"({"attachments": [{"id": "a"}]})",
      R"({"attachments": [{"url": "https://e/"}]})", R"({"attachments": [{"id": "a", "url": "not a url"}]})",
      R"({"attachments": [{"id": 1, "url": "https://e/"}]})",
      R"({"extra": null})", R"({"extra": []})", R"({"extra": "x"})",
      R"({"schedule": 1})",
  };
  for (const char* text : rejected) EXPECT_FALSE(read_notification_options(Json::parse(text))) << text;
}

TEST(NotificationSchedule, KnowsTheThreeKindsAndTheirRules) {
  // A date needs Z or an offset and may carry fractional seconds. Interval fields take 0 to 255 or
  // null, and an empty interval object counts. The every kind is matched without regard to case,
  // and count runs from 0 to 255.
  const char* accepted[] = {
      R"({"at": {"date": "2001-02-03T04:05:06Z"}})",
      R"({"at": {"date": "1999-12-31T23:59:59.5+05:30", "repeating": true, "allowWhileIdle": true}})",
      R"({"interval": {"interval": {}}})",
      R"({"interval": {"interval": {"year": 0, "month": 255, "day": null, "weekday": 7, "hour": 1, "minute": 2,
          "second": 3}, "allowWhileIdle": false}})",
      R"({"every": {"interval": "twoWeeks", "count": 2}})",
      R"({"every": {"interval": "TWOWEEKS", "count": 0, "allowWhileIdle": true}})",
      R"({"every": {"interval": "Second", "count": 255}})",
  };
  for (const char* text : accepted) {
    auto checked = integration::check_schedule(Json::parse(text));
    EXPECT_TRUE(checked) << text << ": " << checked.error().message;
  }
  // Exactly one kind key must appear, so an empty object and two kinds both fail. Also rejected:
  // an unknown kind, a missing or zoneless date, a date with a space instead of T, a null
  // repeating, and interval fields that are missing, out of 0 to 255, strings or arrays. An every
  // that lacks count or interval, or has a count of 256, fails, and so does a null at.
  const char* rejected[] = {
      R"({})", R"({"at": {"date": "2001-02-03T04:05:06Z"}, "every": {"interval": "day", "count": 1}})",
      R"({"later": {}})", R"({"at": {}})", R"({"at": {"date": "2001-02-03 04:05:06"}})",
      R"({"at": {"date": "2001-02-03T04:05:06"}})", R"({"at": {"date": 5}})",
      R"({"at": {"date": "2001-02-03T04:05:06Z", "repeating": null}})",
      R"({"interval": {}})", R"({"interval": {"interval": {"hour": 256}}})",
      R"({"interval": {"interval": {"minute": -1}}})", R"({"interval": {"interval": {"second": "1"}}})",
      R"({"interval": {"interval": []}})",
      R"({"every": {"interval": "day"}})", R"({"every": {"interval": "day", "count": 256}})",
      R"({"every": {"count": 1}})", R"({"every": {"interval": 3, "count": 1}})",
      R"({"at": null})",
  };
  for (const char* text : rejected) EXPECT_FALSE(integration::check_schedule(Json::parse(text))) << text;

  // The message quotes the kind exactly as given, keeping its case.
  auto fortnight = integration::check_schedule(Json::parse(R"({"every": {"interval": "Fortnight", "count": 1}})"));
  ASSERT_FALSE(fortnight);
  EXPECT_EQ(fortnight.error().message, "unknown every kind 'Fortnight'");
}

TEST(NotificationRequest, TitleFallsBackToTheProductNameAndTheDefaultSoundIsTheDesktopOne) {
  const auto context = test_context();
  // With a title, the summary is the title and the body is empty. desktop_entry is the context
  // identifier and the icon is the default window icon.
  auto plain = integration::notification_request(context, {.id = 1, .title = "hi"});
  EXPECT_EQ(plain.app_name, "QORVAL");
  EXPECT_EQ(plain.summary, "hi");
  EXPECT_EQ(plain.body, "");
  EXPECT_EQ(plain.desktop_entry, "com.qorval.app");
  EXPECT_FALSE(plain.sound_name);
  EXPECT_EQ(plain.icon.rgba, context.default_window_icon.rgba);

  // With no title, the summary falls back to the product name.
  auto untitled = integration::notification_request(context, {.id = 1, .body = "text"});
  EXPECT_EQ(untitled.summary, "QORVAL");
  EXPECT_EQ(untitled.body, "text");

  // The one special sound name is swapped for the desktop name message-new-instant. Other names
  // pass through unchanged, and an empty name gives no sound.
  EXPECT_EQ(integration::notification_request(context, {.sound = "NSUserNotificationDefaultSoundName"}).sound_name,
            "message-new-instant");
  EXPECT_EQ(integration::notification_request(context, {.sound = "bell"}).sound_name, "bell");
  EXPECT_FALSE(integration::notification_request(context, {.sound = ""}).sound_name);
}

class NotificationFacility : public ::testing::Test {
 protected:
  // The app holds only the notification facility; the assertion ends the test when the build
  // failed.
  void SetUp() override {
    std::vector<std::unique_ptr<shell::Facility>> facilities;
    facilities.push_back(integration::make_notification_facility());
    made_ = headless_app(std::move(facilities));
    ASSERT_TRUE(made_.app);
  }
  shell::App& app() { return *made_.app; }
  HeadlessApp made_;
};

TEST_F(NotificationFacility, NotifyAnswersNullAndHandsTheNotificationToTheDesktop) {
  // The schedule date is the epoch, long past, and one notification is still shown.
  auto answer = call(app(), "notification", "notify",
                     {{"options", {{"title", "hi"}, {"body", "<b>x</b> &amp;"}, {"schedule", {{"at", {{"date", "1970-01-01T00:00:00Z"}}}}}}}});
  ASSERT_EQ(ok_value(answer), Json(nullptr));
  // The null answer can come before the backend records the notification, hence the wait for it.
  ASSERT_TRUE(shell::headless::HeadlessBackend::wait_for([&] { return made_.record->notifications().size() == 1; }));
  const auto shown = made_.record->notifications().at(0);
  EXPECT_EQ(shown.summary, "hi");
  EXPECT_EQ(shown.body, "<b>x</b> &amp;");  // escaping is the desktop backend's business
}

TEST_F(NotificationFacility, BadOptionsAnswerTheInvalidArgsTextAndShowNothing) {
  auto missing = call(app(), "notification", "notify", Json::object());
  // The text is "invalid args `options` for command `notify`: " followed by the reader's own
  // message.
  EXPECT_EQ(error_text(missing), "invalid args `options` for command `notify`: command notify missing required key options");
  auto fortnight = call(app(), "notification", "notify",
                        {{"options", {{"schedule", {{"every", {{"interval", "fortnight"}, {"count", 1}}}}}}}});
  EXPECT_EQ(error_text(fortnight), "invalid args `options` for command `notify`: unknown every kind 'fortnight'");
  auto null_id = call(app(), "notification", "notify", {{"options", {{"id", nullptr}}}});
  EXPECT_TRUE(error_text(null_id));
  // The pause gives any asynchronous show time to reach the record before it is checked to be
  // empty.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(made_.record->notifications().empty());
}

TEST_F(NotificationFacility, PermissionIsAlwaysGrantedAndOnlyThreeCommandsExist) {
  // Both answers come without asking anyone: "granted" and true.
  EXPECT_EQ(ok_value(call(app(), "notification", "request_permission")), Json("granted"));
  EXPECT_EQ(ok_value(call(app(), "notification", "is_permission_granted")), Json(true));
  // Plugin-style names, and camel or capitalised forms of real ones, are all unknown. call returns
  // at once for them without waiting.
  for (const char* command : {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
                              "get_pending", "list_channels", "permission_state", "register_action_types",
                              "register_listener", "remove_active", "show", "listChannels", "Notify"}) {
    bool handled = true;
    call(app(), "notification", command, Json::object(), &handled);
    EXPECT_FALSE(handled) << command;
  }
  // The facility supplies exactly one page script, and it contains the text "Readonly property".
  const auto scripts = app().facility("notification")->page_scripts();
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_NE(scripts[0].find("Readonly property"), std::string::npos);
}

}  // namespace
