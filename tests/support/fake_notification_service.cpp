// A stand-in for the desktop's notification service, for the tests: it takes the name
// org.freedesktop.Notifications on the session bus of DBUS_SESSION_BUS_ADDRESS, prints
// "ready" once it has it, and appends every Notify call to the file given, one line each:
// "urgency<TAB>app name<TAB>summary<TAB>body".

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QFile>
#include <QVariantMap>
#include <cstdio>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");

class Recorder : public QDBusVirtualObject {
public:
    explicit Recorder(const QString& path) : file_(path) {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& call, const QDBusConnection& bus) override {
        if (call.interface() != kService) {
            return false;
        }
        if (call.member() == "GetCapabilities") {
            return bus.send(call.createReply(QStringList{"body"}));
        }
        if (call.member() != "Notify" || call.arguments().size() != 8) {
            return false;
        }
        const QList<QVariant> a = call.arguments();
        const auto hints = qdbus_cast<QVariantMap>(a[6]);
        const QString line = QString::number(hints.value("urgency").toUInt()) + '\t' +
                             a[0].toString() + '\t' + a[3].toString() + '\t' + a[4].toString() +
                             '\n';
        if (file_.open(QIODevice::Append)) {
            file_.write(line.toUtf8());
            file_.close();
        }
        return bus.send(call.createReply(QVariant::fromValue(++shown_)));
    }

private:
    QFile file_;
    uint shown_ = 0;
};

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: fake_notification_service FILE\n", stderr);
        return 2;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    Recorder recorder(QString::fromLocal8Bit(argv[1]));
    if (!bus.registerVirtualObject("/org/freedesktop/Notifications", &recorder) ||
        !bus.registerService(kService)) {
        std::fprintf(stderr, "fake_notification_service: %s\n",
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
