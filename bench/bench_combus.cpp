// A 512 x 512 frame read over the session bus: ReadFrame of a document's
// automation object through the bus adapter, against a bare QtDBus method
// that returns the same samples as "an", in the same run. The server side
// runs on the main thread's event loop, the calls on the benchmark's thread.
// Without a session bus (run it under dbus-run-session) it says so and stops.

#include "benchnoui.h"
#include "datafile/qelautoinfo.h"
#include "datafile/timagingframe.h"
#include "datafile/timagingframegroup.h"
#include "datafile/tjovfile.h"
#include "datafile/tqelfile.h"
#include "platform/com/classfactory.h"
#include "platform/combus/busserver.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>

#include <cstdio>
#include <thread>

namespace {

// Frame edge in samples; each read moves Side * Side * 2 bytes, 524288 at 512.
constexpr int Side = 512;
const QString kService = QStringLiteral("Orlix.BenchFile");
const QString kBare = QStringLiteral("Orlix.BenchBare");

// Object path that CreateInstance returned; the runner thread sets it before any benchmark runs,
// and only that thread reads it.
QString g_filePath;

// The same samples as a plain "an" reply.
class BareFrame : public QDBusVirtualObject
{
public:
    // Filled in main in the same row-major order as the document's frame, so both replies carry
    // identical values.
    QList<qint16> samples;
    QString introspect(const QString &) const override { return {}; }
    // Answers every message sent to its path with the same reply, whatever method or arguments it
    // names; returning true tells QtDBus the message was handled.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // Streaming the list into a QDBusArgument marshals it as an int16 array, signature "an".
        QDBusArgument arg;
        arg << samples;
        connection.send(message.createReply(QVariant::fromValue(arg)));
        return true;
    }
};

// A separate named connection, so calls travel through the bus daemon to the server's own
// connection; later calls with the same name reuse the open connection.
QDBusConnection client()
{
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("client"));
}

void BM_ReadFrameThroughTheAdapter(benchmark::State &state)
{
    QDBusConnection bus = client();
    for (auto _ : state) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, g_filePath,
                                                           QStringLiteral("Orlix.IQELFile"),
                                                           QStringLiteral("ReadFrame"));
        call << 1 << 1;
        const QDBusMessage reply = bus.call(call);
        // The adapter's reply is one structure of lower bounds, counts and samples; reading it
        // needs that same order.
        const auto arg = qvariant_cast<QDBusArgument>(reply.arguments().value(0));
        QList<int> lbounds;
        QList<uint> counts;
        QList<qint16> data;
        arg.beginStructure();
        arg >> lbounds >> counts >> data;
        arg.endStructure();
        // SkipWithError does not leave the loop, so every later iteration also runs and checks.
        if (data.size() != Side * Side)
            state.SkipWithError("the adapter's reply is not the frame");
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(state.iterations() * Side * Side * 2);
}

void BM_ReadFrameBareMethod(benchmark::State &state)
{
    QDBusConnection bus = client();
    for (auto _ : state) {
        const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(
            kBare, QStringLiteral("/Frame"), QStringLiteral("Bench.Frame"),
            QStringLiteral("Read")));
        QList<qint16> data;
        // The bare reply is the array itself, with no structure around it.
        qvariant_cast<QDBusArgument>(reply.arguments().value(0)) >> data;
        if (data.size() != Side * Side)
            state.SkipWithError("the bare reply is not the frame");
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(state.iterations() * Side * Side * 2);
}

BENCHMARK(BM_ReadFrameThroughTheAdapter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadFrameBareMethod)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!QDBusConnection::sessionBus().isConnected()) {
        std::fprintf(stderr, "bench_combus: no session bus; run it under dbus-run-session\n");
        return 1;
    }
    // Registers the list type so replies carrying it can be read back into a QList<qint16>.
    qDBusRegisterMetaType<QList<qint16>>();

    orlix::bench::NoUi ui;
    std::unique_ptr<TJovFile> doc = TJovFile::CreateWorkspace(Side, Side, "Bench", ui);
    doc->AddFrameGroup(TImagingFrameGroup::Create(doc.get()));
    TImagingFrame *frame = doc->GetFrames(0)->channels[0].get();
    BareFrame bare;
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x) {
            // For example, x = 3 and y = 5 give (21 + 5) % 2048 = 26.
            frame->SetPixels(x, y, std::int16_t((x * 7 + y) % 2048));
            bare.samples << std::int16_t((x * 7 + y) % 2048);
        }

    // The class object hands out the document's companion.
    IQELFile *file = doc->AutoFile();
    // Every CreateInstance queries the one automation object of this document, so each client gets
    // the same object.
    auto factory = orlix::com::makeObject<orlix::com::ClassFactory>(
        [file](REFIID riid, void **ppv) { return file->QueryInterface(riid, ppv); });
    orlix::combus::BusClassServer server(kService, factory.get(), qelFileInfo(), false);
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "bench_combus: %s\n", qPrintable(error));
        return 1;
    }
    // The bare object lives on the default session connection, a different connection from the
    // "client" one.
    QDBusConnection bareBus = QDBusConnection::sessionBus();
    bareBus.registerService(kBare);
    bareBus.registerVirtualObject(QStringLiteral("/Frame"), &bare);

    // bus.call blocks its thread, so the calls run here while the main thread's event loop serves
    // both objects.
    std::thread runner([&] {
        const QDBusMessage created = client().call(QDBusMessage::createMethodCall(
            kService, QStringLiteral("/Orlix/ClassObject"), QStringLiteral("Orlix.IClassFactory"),
            QStringLiteral("CreateInstance")));
        g_filePath = qvariant_cast<QDBusObjectPath>(created.arguments().value(0)).path();
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        // Quit is queued to the application's thread, so exec returns and the join can finish.
        QMetaObject::invokeMethod(&app, [] { QCoreApplication::quit(); });
    });
    app.exec();
    runner.join();
    server.stop();
    return 0;
}
