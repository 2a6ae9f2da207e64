/*
 * Runs one repair action (build, pack, release, info or fix) over the tagged rows, or over the
 * highlighted row when none is tagged, one table at a time, as a stepped process. Each call to
 * Step moves the current item through its phase. Begin opens the table and picks the action.
 * Working waits for a thread running Build and/or Pack. Releasing reads records in batches.
 * WaitingForFix polls an external repair program. Finish closes the table, refreshes the row's
 * record count and moves on to the next item. The status fields are shared with the worker thread
 * under mutex_, and skip_ carries a cancel that abandons only the current table.
 */
#include "repair/RepairRun.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dictionary/Dictionary.h"
#include "platform/data/Errors.h"
#include "platform/data/Table.h"
#include "platform/data/Upgrade.h"
#include "platform/runtime/ErrorCodes.h"
#include "platform/runtime/ProcedureContext.h"
#include "platform/runtime/Process.h"
#include "platform/runtime/Services.h"
#include "platform/runtime/Strings.h"
#include "platform/runtime/WriteCauses.h"

namespace kr::repair {

namespace {

// Records Release reads per step of the window.
constexpr int kReleaseBatch = 500;

// The extension is the text after the last dot only when that dot comes after the last slash:
// "a/b.tps" gives "a/b.tpe", while "a.v/b" has none and gives "a.v/b.tpe"; *hadOne reports which
// case applied.
std::string ChangeExtension(const std::string& name, const std::string& extension, bool* hadOne = nullptr) {
    const std::size_t slash = name.find_last_of("/\\");
    const std::size_t dot = name.find_last_of('.');
    const bool has = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    if (hadOne) *hadOne = has;
    return (has ? name.substr(0, dot) : name) + extension;
}

// The root folder is kept as "/", so "/x" gives "/" rather than an empty string; a name with no
// slash gives the empty string.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

// Cuts a disk name at its '!' together with one separator before it: "data.tps\!cust" gives
// "data.tps". A name without '!' is returned whole.
std::string DataFileOfDiskName(const std::string& diskName) {
    const std::size_t bang = diskName.find('!');
    if (bang == std::string::npos) return diskName;
    std::size_t end = bang;
    if (end > 0 && (diskName[end - 1] == '\\' || diskName[end - 1] == '/')) --end;
    return diskName.substr(0, end);
}

// A name without an extension gets ".tps" for the data file, while the example always takes
// ".tpe": "sales" with password "pw" gives "sales.tps?pw", "?pw", "/E:sales.tpe?pw", "/K".
std::vector<std::string> FixArguments(const std::string& name, const std::string& password) {
    bool hasExtension = false;
    const std::string example = ChangeExtension(name, ".tpe", &hasExtension);
    const std::string data = hasExtension ? name : name + ".tps";
    return {data + "?" + password, "?" + password, "/E:" + example + "?" + password, "/K"};
}

std::string FixReportName(const std::string& dataFile) { return dataFile + ".fix.txt"; }

// Each item counts for 100 units of the total, so SetProgress can report the whole run as item_ *
// 100 + percent.
RepairRun::RepairRun(std::string action, std::vector<RepairRow>& rows, int highlighted)
    : action_(std::move(action)), rows_(rows) {
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i)
        if (IsTagged(rows_[static_cast<std::size_t>(i)])) items_.push_back(i);
    if (items_.empty() && highlighted >= 0 && highlighted < static_cast<int>(rows_.size()))
        items_.push_back(highlighted);
    filesLeft_ = static_cast<int>(items_.size());
    SetTotal(filesLeft_ * 100);
    SetBatchSize(kReleaseBatch);
    actionText_ = action_;
}

// Setting skip_ makes the worker's progress callback return false, which stops Build or Pack; the
// thread is joined before the table it uses is closed.
RepairRun::~RepairRun() {
    skip_ = true;
    if (worker_.joinable()) worker_.join();
    if (table_ && opened_) table_->Close();
}

std::string RepairRun::CurrentFile() const {
    std::lock_guard<std::mutex> l(mutex_);
    return currentFile_;
}

std::string RepairRun::ActionText() const {
    std::lock_guard<std::mutex> l(mutex_);
    return actionText_;
}

int RepairRun::Progress() const {
    std::lock_guard<std::mutex> l(mutex_);
    // While a worker runs, its atomic percent is read directly, because the worker never writes
    // progress_.
    return phase_ == Phase::Working ? workerPercent_.load() : progress_;
}

std::string RepairRun::StatusText() const {
    return "Current File :  " + CurrentFile() + "\nAction :  " + ActionText() + "\nProgress :  " +
           std::to_string(Progress()) + "\nFiles Left     :  " + std::to_string(filesLeft_);
}

// Only increases are counted. For example, item 2 at 40% gives 240. A later call for the same item
// with a lower percent adds nothing, and Finish's SetProgress(100) fills in whatever is left of
// the item.
void RepairRun::SetProgress(int percent) {
    percent = std::max(0, std::min(100, percent));
    {
        std::lock_guard<std::mutex> l(mutex_);
        progress_ = percent;
    }
    // The bar shows the run as a whole; it never goes back.
    const int overall = static_cast<int>(item_) * 100 + percent;
    if (overall > overallDone_) {
        CountDone(overall - overallDone_);
        overallDone_ = overall;
    }
}

void RepairRun::SetActionText(std::string text) {
    std::lock_guard<std::mutex> l(mutex_);
    actionText_ = std::move(text);
}

void RepairRun::RequestCancel() { skip_ = true; }

// Returns false once every item has been passed, after setting the state to Finished. A cancel
// never runs the phase's own step: it waits for any worker, lists the file as abandoned and
// finishes the item.
bool RepairRun::Step(int count) {
    if (!Running()) return false;
    if (skip_) {
        // One Cancel, one move: the table in progress is abandoned, and the
        // run goes on with the next.
        if (worker_.joinable()) worker_.join();
        if (item_ < items_.size()) abandoned_.push_back(rows_[static_cast<std::size_t>(items_[item_])].fileName);
        // The external program is no longer polled; EndFix and its report are skipped for this
        // file.
        if (phase_ == Phase::WaitingForFix) fixPid_ = 0;
        skip_ = false;
        Finish();
    } else {
        switch (phase_) {
            case Phase::Begin:
                Begin();
                break;
            case Phase::Working:
                if (WorkerDone()) Finish();
                break;
            case Phase::Releasing:
                StepRelease(count);
                break;
            case Phase::WaitingForFix: {
                const int code = PollExitCode(fixPid_);
                if (code != kStillActive) EndFix(code);
                break;
            }
        }
    }
    EndOfBatch();
    if (item_ >= items_.size()) {
        SetState(ProcessState::Finished);
        return false;
    }
    return true;
}

// Resets the status fields for the new item before any action runs, so a skipped table still shows
// its own name.
void RepairRun::Begin() {
    const RepairRow& row = rows_[static_cast<std::size_t>(items_[item_])];
    {
        std::lock_guard<std::mutex> l(mutex_);
        currentFile_ = row.fileName;
        actionText_ = action_;
        progress_ = 0;
    }
    const data::TableDef* def = RepairTableDef(row.fileName);
    if (!def) {  // not one of the program's tables: skipped
        Finish();
        return;
    }
    table_ = &data::TableOf(*def);
    opened_ = busy_ = false;
    if (action_ == kActionBuild) BeginBuildOrPack(false);
    else if (action_ == kActionPack) BeginBuildOrPack(true);
    else if (action_ == kActionRelease) BeginRelease();
    else if (action_ == kActionInfo) BeginInfo();
    else if (action_ == kActionFix) BeginFix();
    else Finish();
}

// Returns at once past the last item, so a second Finish cannot move item_ beyond the end. When
// the table was opened only with keys to rebuild (opened_ false), its record count comes from
// Statistics() instead of Records(), and a negative count shows as "?".
void RepairRun::Finish() {
    if (item_ >= items_.size()) return;
    const int index = items_[item_];
    RepairRow& row = rows_[static_cast<std::size_t>(index)];
    if (busy_ && table_) {
        const int64_t records = opened_ ? table_->Records() : table_->Statistics().records;
        row.fileRecords = records < 0 ? "?" : std::to_string(records);
        if (onRowChanged) onRowChanged(index);
    }
    if (table_ && opened_) table_->Close();
    opened_ = busy_ = false;
    table_ = nullptr;
    phase_ = Phase::Begin;
    SetProgress(100);
    --filesLeft_;
    ++item_;
}

void RepairRun::ExclusiveAccessError() {
    std::string text = std::string(kExclusiveAccessText) + data::LastErrorDisplay();
    // A file refused because it or its folder is read-only says so.
    if (data::LastErrorCode() == kAccessDenied)
        if (const std::string cause = ReadOnlyCause(table_->DiskName()); !cause.empty()) text += "  " + cause;
    Message(text, kExclusiveAccessTitle, MessageIcon::Information);
}

// An open that reports the keys must be rebuilt is still worked on, but the table is not counted
// as opened. A pack compacts each physical file only once per run: a second table of the same file
// opened without error neither builds nor compacts, so it is finished at once.
void RepairRun::BeginBuildOrPack(bool pack) {
    const int code = data::ds_FileOpen(*table_, data::kModeExclusive);
    if (code == kFileNotFound) {  // nothing to work on
        Finish();
        return;
    }
    if (code != 0 && code != kKeyMustBeRebuilt) {
        ExclusiveAccessError();
        Finish();
        return;
    }
    opened_ = code == 0;
    busy_ = true;
    table_->Send("FULLBUILD=on");
    SetActionText(pack ? "Packing File" : "Building File");
    const std::string file = table_->FilePath();
    // The file is compacted once, whichever of its tables asked first; the
    // others only have their keys built when they need it.
    const bool compact = pack && filesDone_.insert(file).second;
    const bool build = !pack || code == kKeyMustBeRebuilt;
    if (!compact && !build) {
        Finish();
        return;
    }
    StartWorker(build, compact);
}

// The table pointer is copied into the thread because Finish clears table_; the worker only ever
// reads skip_ and writes the atomics and the action text.
void RepairRun::StartWorker(bool build, bool pack) {
    phase_ = Phase::Working;
    workerDone_ = false;
    workerPercent_ = 0;
    data::Table* table = table_;
    worker_ = std::thread([this, table, build, pack] {
        ProcedureThreadScope scope(NewProcedureThreadNumber());
        // Returning false stops Build or Pack, which is how both a cancel and the destructor end
        // the worker.
        auto progress = [this, build, pack](int percent, const data::KeyDef* key) {
            // A build followed by a pack shares the bar between them.
            if (build && pack) percent /= 2;
            workerPercent_ = percent;
            if (key) SetActionText("Key : " + key->name);
            return !skip_.load();
        };
        int result = 0;
        if (build) result = table->Build(progress);
        if (result == 0 && pack) {
            auto packProgress = [&](int percent, const data::KeyDef* key) {
                return progress(build ? 50 + percent / 2 : percent, key);
            };
            SetActionText("Packing File");
            result = table->Pack(packProgress);
        }
        // The result and error text are written before workerDone_, so WorkerDone reads them only
        // after they are set.
        workerResult_ = result;
        if (result) workerError_ = data::LastErrorDisplay();
        workerDone_ = true;
    });
}

// Joins only once the flag is set, so Step never blocks on a running build. A nonzero result is
// reported against the row's description.
bool RepairRun::WorkerDone() {
    if (!workerDone_) return false;
    worker_.join();
    SetProgress(workerPercent_);
    if (workerResult_ != 0)
        ReportError(rows_[static_cast<std::size_t>(items_[item_])].fileDesc + ": " + workerError_);
    return true;
}

// Recovery is switched on before the exclusive open, and switched off again on each path that
// fails to open.
void RepairRun::BeginRelease() {
    table_->Send("RECOVER=1");
    const int code = data::ds_FileOpen(*table_, data::kModeExclusive);
    if (code == kFileNotFound) {
        table_->Send("RECOVER=0");
        Finish();
        return;
    }
    if (code != 0) {
        table_->Send("RECOVER=0");
        ExclusiveAccessError();
        Finish();
        return;
    }
    opened_ = busy_ = true;
    RepairRow& row = rows_[static_cast<std::size_t>(items_[item_])];
    releaseTotal_ = table_->Records();
    row.fileRecords = std::to_string(releaseTotal_);
    released_ = 0;
    table_->Send("IGNORESTATUS=ON");
    table_->Set(nullptr);
    phase_ = Phase::Releasing;
}

// Reads at most count records per call, which is kReleaseBatch. kRecordNotAvailable marks the end
// of the file and is not reported. Any stop switches recovery and status checking back off before
// Finish. For example, 1500 of 6000 records released gives 25%, and an empty table gives 100.
void RepairRun::StepRelease(int count) {
    for (int i = 0; i < count; ++i) {
        const int e = table_->Next();
        if (e != 0) {
            if (e != kRecordNotAvailable)
                ReportError(rows_[static_cast<std::size_t>(items_[item_])].fileDesc + ": " +
                            data::LastErrorDisplay());
            table_->Send("RECOVER=0");
            table_->Send("IGNORESTATUS=OFF");
            Finish();
            return;
        }
        ++released_;
        if (table_->Send("HELD") == "ON") {
            // Reading the record again with recovery on clears its mark.
            table_->Send("RECOVER=1");
            table_->Reget(table_->GetPosition());
        }
    }
    SetProgress(releaseTotal_ > 0 ? static_cast<int>(released_ * 100 / releaseTotal_) : 100);
}

// Opens read-shared, and a table that is already open still counts as success. A failed open shows
// "?" and the error text in the row instead of a count and disk name.
void RepairRun::BeginInfo() {
    RepairRow& row = rows_[static_cast<std::size_t>(items_[item_])];
    const int code = data::ds_FileOpen(*table_, data::kModeReadShared);
    if (code == 0 || code == kFileAlreadyOpen) {
        row.fileRecords = std::to_string(table_->Records());
        row.diskName = table_->DiskName();
        table_->Close();  // each open, 52 included, is matched by one close
    } else {
        row.fileRecords = "?";
        row.diskName = "Error : " + data::LastErrorDisplay();
    }
    if (onRowChanged) onRowChanged(items_[item_]);
    Finish();
}

// filesDone_ holds each physical data file this run has asked about or repaired. A disk name with
// '!' names one table inside a shared file, so the user is asked before the whole file, given by
// its bare file name, is repaired.
void RepairRun::BeginFix() {
    const RepairRow& row = rows_[static_cast<std::size_t>(items_[item_])];
    std::string name = table_->DiskName();
    std::string file = DataFileOfDiskName(name);
    // A table whose file does not exist has nothing to repair: passed over
    // without a word, as the other actions pass over a missing table.
    std::error_code missing;
    if (!std::filesystem::exists(table_->FilePath(), missing)) {
        Finish();
        return;
    }
    // One repair per physical file: a file asked about or repaired already
    // in this run is not asked about or repaired again.
    if (filesDone_.count(file)) {
        Finish();
        return;
    }
    filesDone_.insert(file);
    if (name.find('!') != std::string::npos) {
        MessageRequest q;
        q.text = kMultiTableQuestion;
        q.title = "Warning";
        q.icon = MessageIcon::Question;
        q.buttons = kButtonYes | kButtonNo;
        q.defaultButton = kButtonNo;
        if (Messages().Show(q) != kButtonYes) {
            Finish();
            return;
        }
        name = file;
    }
    // From the program's own table definitions when the file's list of its
    // tables is too damaged to copy.
    const std::string made = data::ds_MakeTPE(*table_, DictionaryTableDefs());
    example_ = ChangeExtension(table_->FilePath(), ".tpe");
    // "1", "2" and "3" are the failure results; any other result leaves the example beside the
    // file for the helper to read.
    if (made == "1" || made == "2" || made == "3") {
        std::string text = made == "1"   ? "Unable to create TPE Example file."
                           : made == "2" ? "Not a TOPSPEED file."
                                         : "Error creating TPE file : " + data::LastErrorDisplay();
        if (made != "2")
            if (const std::string cause = ReadOnlyCause(example_); !cause.empty()) text += "  " + cause;
        RemoveExample();
        Message(text, "Error", MessageIcon::Information);
        Finish();
        return;
    }
    // The helper replaces the file: no connection of ours may stay on it.
    data::CloseIdleFiles();
    std::vector<std::string> args = FixArguments(name, ClipRight(row.owner));
    args.insert(args.begin(), fixProgram);
    StartOptions options;
    options.startFolder = FolderOf(name);
    const StartResult started = StartProgramArgs(args, options);
    if (!started.ok()) {
        RemoveExample();
        Message("Could not start " + fixProgram + ": " + started.message, "Error", MessageIcon::Hand);
        Finish();
        return;
    }
    fixPid_ = started.pid;
    // With an empty password the first argument is the data file name followed by "?":
    // "sales.tps?" becomes "sales.tps", whose report is "sales.tps.fix.txt".
    fixFile_ = FixArguments(name, "")[0];
    fixFile_.pop_back();  // the "?" of the empty password
    SetActionText("Repairing File");
    phase_ = Phase::WaitingForFix;
}

// The example file (the data file's schema and owner password) is left
// beside a repaired file; where no repair ran it would only be clutter.
void RepairRun::RemoveExample() {
    if (!example_.empty()) ::unlink(example_.c_str());
    example_.clear();
}

// Trailing line ends are trimmed, and the remaining newlines become '|' so the report shows as one
// message text. Exit code 1 is titled "Repair" but shown with an exclamation icon; only 0 gets the
// information icon.
void RepairRun::EndFix(int exitCode) {
    fixPid_ = 0;
    // 0 and 1: the file was repaired; anything else left it as it was.
    if (exitCode != 0 && exitCode != 1) RemoveExample();
    std::ifstream in(FixReportName(fixFile_));
    std::stringstream report;
    report << in.rdbuf();
    std::string text = report.str();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty()) text = fixProgram + " ended with code " + std::to_string(exitCode) + ".";
    for (char& c : text)
        if (c == '\n') c = '|';
    Message(text, exitCode == 0 || exitCode == 1 ? "Repair" : "Error",
            exitCode == 0 ? MessageIcon::Information : MessageIcon::Exclamation);
    Finish();
}

}  // namespace kr::repair
