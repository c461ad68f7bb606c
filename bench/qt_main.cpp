// The entry of the benchmarks that drive windows: a QApplication, offscreen
// unless QT_QPA_PLATFORM says otherwise, around Google Benchmark's run.
#include <QApplication>

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    // The offscreen platform says on every showing that it cannot size a
    // window by hints; that says nothing about the figures.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
        if (!msg.contains(QLatin1String("propagateSizeHints"))) qt_message_output(type, ctx, msg);
    });
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
