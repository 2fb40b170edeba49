#include "CommandLine.h"

#include "VersionInfo.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <vector>

QString ProgramVersion()
{
    char path[4096];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length == sizeof path)
        return {};
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &handle);
    std::vector<char> block(size);
    if (size == 0 || !GetFileVersionInfoA(path, handle, size, block.data()))
        return {};
    void* value = nullptr;
    UINT valueLength = 0;
    if (!VerQueryValueA(block.data(), "\\StringFileInfo\\041103A4\\FileVersion", &value, &valueLength) || valueLength == 0)
        return {};
    return QString::fromUtf8(static_cast<const char*>(value), valueLength - 1);
}

void AnswerCommandLine(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCoreApplication::setApplicationName(QStringLiteral("cadentix"));
    QCoreApplication::setApplicationVersion(ProgramVersion());
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Cadentix (カデンティクス), a metronome: a click on every beat at 1 to 280 BPM, bar accents,\n"
        "an in-between eighth click or a swung subdivision. Any other argument is ignored."));
    parser.addHelpOption();
    parser.addVersionOption();
    // An unknown argument is no error: the program takes none, and Qt reads its own.
    parser.parse(arguments);
    if (parser.isSet(QStringLiteral("help-all"))) {
        // Qt lists the options of the application object there is: a widgets one has them
        // all, here on the platform that needs no display (Windows always has one). Its help
        // ends the program.
        char platform[] = "-platform";
        char minimal[] = "minimal";
        char* qtArgv[] = {argv[0], platform, minimal, nullptr};
#ifdef _WIN32
        int qtArgc = 1;
#else
        int qtArgc = 3;
#endif
        QApplication application(qtArgc, qtArgv);
        parser.process(QStringList {arguments.first(), QStringLiteral("--help-all")});
    }
    const bool help = parser.isSet(QStringLiteral("help"));
    if (!help && !parser.isSet(QStringLiteral("version")))
        return;
    // A core application, which needs no display, gives the usage line the program's name.
    QCoreApplication application(argc, argv);
    if (help)
        parser.showHelp(0);
    parser.showVersion();
}
