// Lane notifications over real D-Bus: a private session bus (dbus-daemon of its own) with a
// small notification service on it, and the client's own D-Bus sink talking to it.
#include "lanes/ui/desktop_notifications.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QVariantMap>
#include <csignal>
#include <vector>

#include "lanes/lane_notifications.h"

using namespace Qt::Literals::StringLiterals;

namespace velkor {
namespace {

// The freedesktop notification service as far as the client uses it.
class FakeNotificationService : public QDBusVirtualObject {
  public:
    struct Shown {
        uint id = 0;
        uint replaces = 0;
        QString summary;
        QString body;
        QStringList actions;
    };
    std::vector<Shown> shown;
    QStringList capabilities{u"body"_s, u"actions"_s, u"body-markup"_s};

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override {
        if (message.interface() != kInterface) return false;
        if (message.member() == u"GetCapabilities"_s) {
            bus.send(message.createReply(QVariant(capabilities)));
            return true;
        }
        const QList<QVariant> a = message.arguments();
        if (message.member() != u"Notify"_s || a.size() != 8) return false;
        const uint replaces = a[1].toUInt();
        const uint id = replaces != 0 ? replaces : ++lastId_;
        shown.push_back({id, replaces, a[3].toString(), a[4].toString(), a[5].toStringList()});
        bus.send(message.createReply(QVariant::fromValue(id)));
        return true;
    }
    // What the desktop says when the member clicks a notification.
    void Invoke(const QDBusConnection& bus, uint id, const QString& action) {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, u"ActionInvoked"_s);
        signal << id << action;
        bus.send(signal);
    }

    static inline const QString kPath = u"/org/freedesktop/Notifications"_s;
    static inline const QString kInterface = u"org.freedesktop.Notifications"_s;

  private:
    uint lastId_ = 0;
};

// A session bus of the test's own, ended with it.
class PrivateBus {
  public:
    PrivateBus() {
        daemon_.setProgram(u"dbus-daemon"_s);
        daemon_.setArguments({u"--session"_s, u"--nofork"_s, u"--print-address"_s});
        // It ends with the test even when the test dies.
        daemon_.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        daemon_.start();
        if (!daemon_.waitForStarted(5000)) return;
        if (!QTest::qWaitFor([this] { return daemon_.canReadLine(); }, 5000)) return;
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus() {
        for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    bool Ok() const { return !address_.isEmpty(); }
    QDBusConnection Connect(const QString& name) {
        names_ << name;
        return QDBusConnection::connectToBus(address_, name);
    }

  private:
    QProcess daemon_;
    QString address_;
    QStringList names_;
};

class DesktopNotificationsOverDBus : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(bus_.Ok()) << "dbus-daemon did not start";
        service_ = bus_.Connect(u"notification-service"_s);
        ASSERT_TRUE(service_.isConnected());
        ASSERT_TRUE(service_.registerVirtualObject(FakeNotificationService::kPath, &fake_));
        ASSERT_TRUE(service_.registerService(FakeNotificationService::kInterface));
        client_ = bus_.Connect(u"client"_s);
        ASSERT_TRUE(client_.isConnected());
    }
    void TearDown() override { service_.unregisterObject(FakeNotificationService::kPath); }

    static LaneNotification Match(std::int64_t laneId, const std::string& infoId,
                                  const std::string& content) {
        Lane lane;
        lane.id = laneId;
        lane.start = "上海";
        lane.destination = "宁波";
        lane.boxWords = {"40HQ"};
        InfoRecord record;
        record.InfoID = infoId;
        record.Msg_Code = "上海";
        record.Msg_Content = content;
        record.PublishTime = "2026-12-13 09:41:00";
        return MakeLaneNotification(lane, record, 1);
    }

    bool ShownCount(size_t n) {
        return QTest::qWaitFor([&] { return fake_.shown.size() >= n; }, 5000) &&
               fake_.shown.size() == n;
    }

    PrivateBus bus_;
    FakeNotificationService fake_;
    QDBusConnection service_{u"none"_s};
    QDBusConnection client_{u"none"_s};
};

TEST_F(DesktopNotificationsOverDBus, NotifyCarriesTheLaneAndTheNoticeAndAClickOpensIt) {
    DesktopNotifications sink(client_);
    QSignalSpy opened(&sink, &DesktopNotifications::Activated);
    // The service's capabilities come first: the body is escaped once it reads markup.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return sink.Markup() != DesktopNotifications::BodyMarkup::Unknown; }, 5000));

    sink.Notify(Match(7, "N-1", "上海外高桥提40HQ <b>急</b> 去宁波 A&B"));
    ASSERT_TRUE(ShownCount(1));
    const FakeNotificationService::Shown first = fake_.shown[0];
    EXPECT_EQ(first.replaces, 0u);
    EXPECT_TRUE(first.summary.contains(u"线路订阅"_s)) << first.summary.toStdString();
    EXPECT_TRUE(first.summary.contains(u"上海"_s)) << first.summary.toStdString();
    EXPECT_TRUE(first.body.contains(u"上海 → 宁波"_s)) << first.body.toStdString();
    EXPECT_TRUE(first.body.contains(u"09:41"_s)) << first.body.toStdString();
    // A member's text is never markup: escaped once, read back as typed.
    EXPECT_TRUE(first.body.contains(u"&lt;b&gt;急&lt;/b&gt; 去宁波 A&amp;B"_s))
        << first.body.toStdString();
    EXPECT_TRUE(first.actions.contains(u"default"_s));

    // The lane's next notification replaces its last one; another lane's stands beside it.
    sink.Notify(Match(7, "N-2", "洋山 40HQ"));
    ASSERT_TRUE(ShownCount(2));
    EXPECT_EQ(fake_.shown[1].replaces, first.id);
    sink.Notify(Match(8, "N-3", "外高桥 40HQ"));
    ASSERT_TRUE(ShownCount(3));
    EXPECT_EQ(fake_.shown[2].replaces, 0u);

    // A click ("default") on the lane's notification opens its newest notice; another
    // program's notification and other actions open nothing.
    fake_.Invoke(service_, fake_.shown[1].id, u"default"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 1; }, 5000));
    EXPECT_EQ(opened[0][0].toString(), u"N-2"_s);
    fake_.Invoke(service_, 999, u"default"_s);
    fake_.Invoke(service_, fake_.shown[2].id, u"other"_s);
    fake_.Invoke(service_, fake_.shown[2].id, u"default"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 2; }, 5000));
    EXPECT_EQ(opened[1][0].toString(), u"N-3"_s);
}

TEST_F(DesktopNotificationsOverDBus, AServiceWithoutMarkupGetsTheTextAsItIs) {
    fake_.capabilities = {u"body"_s, u"actions"_s};
    DesktopNotifications sink(client_);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return sink.Markup() != DesktopNotifications::BodyMarkup::Unknown; }, 5000));
    sink.Notify(Match(7, "N-1", "<b>急</b> A&B"));
    ASSERT_TRUE(ShownCount(1));
    EXPECT_TRUE(fake_.shown[0].body.contains(u"<b>急</b> A&B"_s))
        << fake_.shown[0].body.toStdString();
}

}  // namespace
}  // namespace velkor
