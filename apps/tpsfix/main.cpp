// tpsfix: rebuilds a damaged data file from every row it can still read.
//
//   tpsfix <data file>?<password> ?<password> /E:<example>?<password> /K
//
// The report (what was saved and lost per table, where the original was
// kept) goes to standard output and to "<data file>.fix.txt", where the
// repair program reads it. Exit codes: 0 nothing lost, 1 repaired with rows
// lost, 2 not repaired (the file is unchanged), 3 no file named, 4 stopped
// by an unforeseen error (the file is unchanged).
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/runtime/PrivateFiles.h"
#include "repair/RepairRun.h"
#include "repair/Salvage.h"

namespace {

int Run(int argc, char** argv) {
    std::string error;
    const auto options = kr::repair::ParseFixCommandLine(std::vector<std::string>(argv + 1, argv + argc), &error);
    if (!options) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return kr::repair::kSalvageUsage;
    }
    const kr::repair::SalvageResult result = kr::repair::SalvageDataFile(*options);
    const std::string report = result.Report(options->source);
    std::fputs(report.c_str(), stdout);
    // The report names the data file's tables and folders: owner-only, as
    // the data file is.
    if (std::FILE* f = kr::OpenPrivateStream(kr::repair::FixReportName(options->source), "w")) {
        std::fwrite(report.data(), 1, report.size(), f);
        std::fclose(f);
    }
    return result.code;
}

}  // namespace

int main(int argc, char** argv) {
    // Nothing thrown ends the program without a word and a code of its own.
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "The file was not repaired: an unforeseen error stopped the repair (%s)\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "The file was not repaired: an unforeseen error stopped the repair\n");
    }
    return kr::repair::kSalvageStopped;
}
