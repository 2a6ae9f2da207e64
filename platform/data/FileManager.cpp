/*
 * Connects a table's procedures to its Table. Each FileManager joins a process-wide set on Init
 * and keeps, per procedure thread, how many Opens that thread made, whether it really opened the
 * file, and which row it reserved for an auto-number. Open and TryOpen only count after a thread's
 * first call, and lazyOpen leaves even the first open to UseFile, which every read and write calls
 * before it touches the table. The Try operations return a level (benign, notify, fatal) and show
 * nothing; their plain forms pass failures to ReportError, which shows a message through the
 * ErrorHandler and then sets back the error the caller reads. PrimeAutoInc can add a row early to
 * give a new record its number; TryInsert later writes the buffer over that row, and CancelAutoInc
 * deletes it.
 */
#include "platform/data/FileManager.h"

#include <algorithm>
#include <set>

#include "platform/data/Errors.h"
#include "platform/data/Upgrade.h"
#include "platform/runtime/ErrorCodes.h"
#include "platform/runtime/Expression.h"
#include "platform/runtime/ProcedureContext.h"
#include "platform/runtime/WriteCauses.h"

namespace kr::data {

namespace {

// Both registries are allocated once and never freed, so they still exist when managers are
// destroyed at program exit, whatever the order of static destruction.
std::mutex& ManagersMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::set<FileManager*>& Managers() {
    static auto* s = new std::set<FileManager*>;
    return *s;
}

// The level of an operation's result: the failures a caller expects and
// goes on from are notices, the others fatal.
int LevelOf(int code) {
    // Example: kRecordNotFound from a Get gives kLevelNotify, so Fetch returns without a message;
    // a code not listed here, such as kFileNotOpen, is fatal.
    switch (code) {
    case kNoError: return kLevelBenign;
    case kRecordNotAvailable:
    case kRecordNotFound:
    case kDuplicateKey:
    case kRecordHeld:
    case kRecordChanged: return kLevelNotify;
    default: return kLevelFatal;
    }
}

// The forms that keep typed values, per procedure thread, the last
// registered last.
struct TypedKeeper {
    // Identifies who registered the entry, so ForgetTypedValues removes only that owner's keepers.
    const void* owner;
    std::function<void()> keep;
};
std::mutex& KeepersMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::map<int, std::vector<TypedKeeper>>& Keepers() {
    static auto* m = new std::map<int, std::vector<TypedKeeper>>;
    return *m;
}

// The current thread's keeper of typed values; empty when it has none.
std::function<void()> TypedValuesKeeper() {
    std::lock_guard<std::mutex> l(KeepersMutex());
    // Only the thread's most recently registered keeper is used; earlier ones serve again once the
    // later ones are forgotten.
    auto it = Keepers().find(CurrentProcedureThread());
    if (it == Keepers().end() || it->second.empty()) return {};
    return it->second.back().keep;
}

// Finds the form that shows the stored record after a refused change.
std::function<bool()>& StoredRecordDisplay() {
    // One for the whole process, not per thread: each SetStoredRecordDisplay replaces the previous
    // callback.
    static auto* f = new std::function<bool()>;
    return *f;
}

}  // namespace

void FileManager::SetStoredRecordDisplay(std::function<bool()> show) {
    StoredRecordDisplay() = std::move(show);
}

void FileManager::KeepTypedValues(int thread, const void* owner, std::function<void()> keep) {
    std::lock_guard<std::mutex> l(KeepersMutex());
    Keepers()[thread].push_back({owner, std::move(keep)});
}

void FileManager::ForgetTypedValues(int thread, const void* owner) {
    std::lock_guard<std::mutex> l(KeepersMutex());
    auto it = Keepers().find(thread);
    if (it == Keepers().end()) return;
    auto& v = it->second;
    // Drops every entry of that owner, then the thread's map entry once it is empty, so
    // TypedValuesKeeper finds none for the thread.
    v.erase(std::remove_if(v.begin(), v.end(), [owner](const TypedKeeper& k) { return k.owner == owner; }), v.end());
    if (v.empty()) Keepers().erase(it);
}

FileManager::FileManager() = default;

FileManager::~FileManager() {
    {
        std::lock_guard<std::mutex> l(ManagersMutex());
        // Once this has run, later EndThread and Of calls, which copy the set under this mutex, no
        // longer see the manager.
        Managers().erase(this);
    }
    UnregisterDefaultsProvider(this);
}

void FileManager::Init(const TableDef& def, ErrorHandler* errors) {
    def_ = &def;
    // Most members dereference def_ and table_ without a check, so Init has to run before them.
    table_ = &TableOf(def);
    errors_ = errors;
    {
        std::lock_guard<std::mutex> l(ManagersMutex());
        Managers().insert(this);
    }
    RegisterDefaultsProvider(def, this);
}

void FileManager::Shutdown() {
    // The uses are swapped out under m_ and the tables are closed after it is released; each
    // thread that really opened the file gives exactly one Close.
    std::map<int, ThreadUse> uses;
    {
        std::lock_guard<std::mutex> l(m_);
        uses.swap(uses_);
    }
    for (auto& [thread, u] : uses)
        if (u.fileOpened && table_) table_->Close();
}

void FileManager::EndThread(int thread) {
    std::vector<FileManager*> all;
    {
        std::lock_guard<std::mutex> l(ManagersMutex());
        // The set is copied so the registry mutex is not held while each manager's own mutex is
        // taken and its table closed.
        all.assign(Managers().begin(), Managers().end());
    }
    for (FileManager* fm : all) {
        bool opened = false;
        {
            std::lock_guard<std::mutex> l(fm->m_);
            auto it = fm->uses_.find(thread);
            if (it == fm->uses_.end()) continue;
            opened = it->second.fileOpened;
            fm->uses_.erase(it);
        }
        // Close runs outside fm->m_, and only for a thread whose use had really opened the file.
        if (opened) fm->table_->Close();
    }
}

FileManager* FileManager::Of(const Table& table) {
    std::vector<FileManager*> all;
    {
        std::lock_guard<std::mutex> l(ManagersMutex());
        all.assign(Managers().begin(), Managers().end());
    }
    FileManager* first = nullptr;
    for (FileManager* fm : all) {
        if (fm->table_ != &table) continue;
        // A manager the current procedure thread has opened wins; otherwise the first in the set's
        // pointer order is returned, or nullptr when no manager belongs to this table.
        if (fm->UseCount() > 0) return fm;
        if (!first) first = fm;
    }
    return first;
}

bool FileManager::AddKey(std::string_view keyName, std::string description, bool autoNumber) {
    // A key name the definition does not know is refused and nothing is added. When no key is
    // added at all, AutoNumber falls back to the definition's own auto-number keys.
    const KeyDef* k = def_ ? def_->key(keyName) : nullptr;
    if (!k) return false;
    keys_.push_back({k, std::move(description), autoNumber});
    return true;
}

const KeyDef* FileManager::Key(std::string_view name) const { return def_ ? def_->key(name) : nullptr; }

void FileManager::SetName(std::string_view name) { table_->SetName(name); }
std::string FileManager::GetName() const { return table_->Name(); }

std::string FileManager::ErrorName() const { return def_->errorName.empty() ? def_->label : def_->errorName; }

void* FileManager::Buffer() { return table_->Record(); }

// Creates the thread's entry on first call (zero uses, nothing open); findUse never creates one.
FileManager::ThreadUse& FileManager::use() {
    std::lock_guard<std::mutex> l(m_);
    return uses_[CurrentProcedureThread()];
}

const FileManager::ThreadUse* FileManager::findUse() const {
    std::lock_guard<std::mutex> l(m_);
    auto it = uses_.find(CurrentProcedureThread());
    return it == uses_.end() ? nullptr : &it->second;
}

int FileManager::UseCount() const {
    const ThreadUse* u = findUse();
    return u ? u->uses : 0;
}

bool FileManager::AutoIncDone() const {
    const ThreadUse* u = findUse();
    // True while a row reserved by TryPrimeAutoInc waits for TryInsert or CancelAutoInc.
    return u && u->reservedRow != 0;
}

// Opening.

int FileManager::OpenFile() {
    ThreadUse& u = use();
    // A thread opens the file once; later calls return at once and leave the last error alone.
    if (u.fileOpened) return 0;
    int e = ds_FileOpen(*table_, openMode);
    // A file locked by another program is tried once more after sending RECOVER with lockRecover,
    // and only when lockRecover is positive.
    if (e == kFileLocked && lockRecover > 0) {
        table_->Send("RECOVER=" + std::to_string(lockRecover));
        e = ds_FileOpen(*table_, openMode);
    }
    // With create set, a missing file is made and then opened again; a failed Create returns its
    // own code without another open.
    if (e == kFileNotFound && create) {
        e = table_->Create();
        if (!e) e = ds_FileOpen(*table_, openMode);
    }
    // kFileAlreadyOpen counts as success, so the thread marks the file opened and closes it at its
    // last Close.
    if (e == 0 || e == kFileAlreadyOpen) {
        u.fileOpened = true;
        return ClearLastError();
    }
    return e;
}

int FileManager::TryOpen() {
    ThreadUse& u = use();
    // Only a thread's first call can open; later ones just count, and each call needs a matching
    // Close.
    if (u.uses > 0) {
        ++u.uses;
        return kLevelBenign;
    }
    ++u.uses;
    if (!lazyOpen) {
        if (int e = OpenFile()) {
            // The count is taken back on failure, so no Close is owed for this call.
            --u.uses;
            return LevelOf(e) == kLevelBenign ? kLevelBenign : kLevelFatal;
        }
    }
    ClearLastError();
    return kLevelBenign;
}

int FileManager::Open() {
    ThreadUse& u = use();
    if (u.uses > 0) {
        ++u.uses;
        return kLevelBenign;
    }
    ++u.uses;
    if (lazyOpen) {
        ClearLastError();
        return kLevelBenign;
    }
    int e = OpenFile();
    // Only with an ErrorHandler, the user is asked to rebuild the key; Yes builds it and opens
    // again, and a failed build shows its own message and ends fatal.
    if (e == kKeyMustBeRebuilt && errors_) {
        if (Throw(kMsgRebuildKey) == kButtonYes) {
            e = table_->Build();
            if (e) {
                Throw(kMsgRebuildFailed);
                --u.uses;
                return kLevelFatal;
            }
            e = OpenFile();
        }
    }
    if (e) {
        --u.uses;
        // The code is saved before the message is shown and set again afterwards, so the caller
        // reads the open's code rather than whatever the message left.
        int code = LastErrorCode();
        if (errors_) Throw(kMsgOpenFailed);
        SetLastError(code, LastFileErrorCode(), LastFileErrorText());
        return kLevelFatal;
    }
    return kLevelBenign;
}

int FileManager::Close() {
    bool closeFile = false;
    {
        std::lock_guard<std::mutex> l(m_);
        auto it = uses_.find(CurrentProcedureThread());
        // An unbalanced Close does nothing. A thread's last Close drops its entry and closes the
        // table only if that thread had opened it.
        if (it == uses_.end() || it->second.uses == 0) return kLevelBenign;
        if (--it->second.uses == 0) {
            closeFile = it->second.fileOpened;
            uses_.erase(it);
        }
    }
    if (closeFile) table_->Close();
    ClearLastError();
    return kLevelBenign;
}

// Three cases: the thread already opened the file (0); it called Open lazily, so the file is
// opened now; it never opened it, so the call works only while the table is open elsewhere, else
// kFileNotOpen.
int FileManager::UseFile() {
    const ThreadUse* u = findUse();
    if (u && u->fileOpened) return 0;
    if (u && u->uses > 0) return OpenFile();
    // Not opened by this procedure: the operations work on the file when
    // another procedure (or a direct open) has it open.
    if (table_->IsOpen()) return 0;
    return SetLastError(kFileNotOpen);
}

int FileManager::SetOrder(const KeyDef* key) {
    if (UseFile()) return kLevelFatal;
    return LevelOf(table_->Set(key));
}

int FileManager::SetPosition(const KeyDef* key) {
    if (UseFile()) return kLevelFatal;
    return LevelOf(table_->SetFrom(key));
}

// Reporting.

int FileManager::Throw(int msgId) {
    // With no ErrorHandler nothing is shown and notify is returned.
    if (!errors_) return kLevelNotify;
    errors_->SetFile(ErrorName());
    // A write on a data file another file has taken the place of: one
    // message that says so, the first time a window (procedure thread) meets
    // it, whatever the operation; its later failures there add none. The
    // caller still reads the error.
    if (LastErrorCode() != 0 && LastDriverCause() == DriverCause::Replaced) {
        if (!errors_->FirstNoticeOfReplacement()) return kLevelNotify;
        msgId = kMsgFileReplaced;
    }
    // A file that cannot be opened or made because it or its folder is
    // read-only: the message says so in words after its error code.
    if ((msgId == kMsgOpenFailed || msgId == kMsgCreateFailed) && LastErrorCode() == kAccessDenied)
        errors_->SetCause(ReadOnlyCause(table_->DiskName()));
    return errors_->Throw(msgId);
}

int FileManager::ThrowFile(int msgId, std::string_view text) {
    if (!errors_) return kLevelNotify;
    errors_->SetFile(ErrorName());
    // The text goes to the handler before msgId is thrown, so the message can show it.
    errors_->SetMessage(text);
    return errors_->Throw(msgId);
}

int FileManager::ThrowMessage(int msgId, std::string_view text) {
    if (!errors_) return kLevelNotify;
    errors_->SetFile(ErrorName());
    errors_->SetMessage(text);
    return errors_->Throw(msgId);
}

int FileManager::ReportError(int msgId) {
    // The whole error state is captured before any message, because Throw and the callbacks below
    // can replace it.
    int code = LastErrorCode();
    std::string fileCode = LastFileErrorCode(), fileText = LastFileErrorText();
    if (!errors_) return LevelOf(code);
    int level;
    if (code == kDuplicateKey) {
        std::string key = LastDuplicateKey();
        std::string shown = key;
        // A description given through AddKey replaces the key's name in the message. If the same
        // key was added more than once, the last non-empty description wins.
        for (const KeyInfo& k : keys_)
            if (k.key && k.key->name == key && !k.description.empty()) shown = k.description;
        errors_->SetKey(shown);
        Throw(kMsgDuplicateKey);
        level = kLevelNotify;
    } else if (code == kRecordChanged) {
        // The buffer holds the stored record now; the form keeps what was
        // typed for its history key, shows the stored values and says so.
        const std::function<void()> keep = TypedValuesKeeper();
        if (keep) keep();
        const bool shown = StoredRecordDisplay() && StoredRecordDisplay()();
        // If a keeper ran or a form showed the stored record, the user is told the record changed;
        // if neither happened, the put-changed message is shown instead.
        Throw(keep || shown ? kMsgRecordChanged : kMsgPutChanged);
        level = kLevelNotify;
    } else {
        int r = Throw(msgId);
        // A notify or fatal answer from the handler decides the level; any other answer falls back
        // to LevelOf the code.
        level = r == kLevelNotify || r == kLevelFatal ? r : LevelOf(code);
    }
    // The message does not change what the caller reads of the error.
    SetLastError(code, fileCode, fileText);
    return level;
}

// Reading.

int FileManager::TryFetch(const KeyDef* key) {
    if (UseFile()) return kLevelFatal;
    // A null key gives kInvalidKeyLength and fatal without reaching the table.
    if (!key) {
        SetLastError(kInvalidKeyLength);
        return kLevelFatal;
    }
    return LevelOf(table_->Get(key));
}

int FileManager::Fetch(const KeyDef* key) {
    if (UseFile()) return ReportError(kMsgOpenFailed);
    int r = TryFetch(key);
    if (r == kLevelBenign) return r;
    // A missing record is a quiet notice here, while Next and Previous stay quiet only on
    // kRecordNotAvailable.
    if (LastErrorCode() == kRecordNotFound) return kLevelNotify;
    return ReportError(kMsgAbortReading);
}

int FileManager::TryNext() {
    if (UseFile()) return kLevelFatal;
    return LevelOf(table_->Next());
}

int FileManager::Next() {
    if (UseFile()) return ReportError(kMsgOpenFailed);
    int r = TryNext();
    // kRecordNotAvailable comes back as notify with no message; every other failure is reported.
    if (r == kLevelBenign || LastErrorCode() == kRecordNotAvailable) return r;
    return ReportError(kMsgAbortReading);
}

int FileManager::TryPrevious() {
    if (UseFile()) return kLevelFatal;
    return LevelOf(table_->Previous());
}

int FileManager::Previous() {
    if (UseFile()) return ReportError(kMsgOpenFailed);
    int r = TryPrevious();
    if (r == kLevelBenign || LastErrorCode() == kRecordNotAvailable) return r;
    return ReportError(kMsgAbortReading);
}

int64_t FileManager::Records() {
    // -1 when the file cannot be used, so it cannot be confused with an empty table's 0.
    if (UseFile()) return -1;
    return table_->Records();
}

// Writing.

int FileManager::AutoNumber() {
    const KeyDef* autoKey = nullptr;
    // The first key added with autoNumber is used. The definition's keys are searched only when no
    // key was added at all, so keys added without the flag mean a plain Add.
    for (const KeyInfo& k : keys_)
        if (k.autoNumber && k.key) {
            autoKey = k.key;
            break;
        }
    if (!autoKey && keys_.empty())
        for (const KeyDef& k : def_->keys)
            if (k.autoNumber()) {
                autoKey = &k;
                break;
            }
    return autoKey ? table_->AddAutoNumbered(autoKey) : table_->Add();
}

int FileManager::TryInsert() {
    if (UseFile()) return kLevelFatal;
    ThreadUse& u = use();
    // Reget loads the reserved row into the buffer, so the typed values are saved first and copied
    // back on both paths; the caller's values are what gets written or left in the buffer.
    if (u.reservedRow) {
        // The reserved record is written over with the buffer.
        AnyRecord wanted(*def_);
        def_->copy(wanted.get(), table_->Record());
        Position p;
        p.row = u.reservedRow;
        int e = table_->Reget(p);
        if (e == 0) {
            def_->copy(table_->Record(), wanted.get());
            e = table_->Put();
        } else {
            def_->copy(table_->Record(), wanted.get());
            if (e == kRecordNotFound) {
                // Someone removed the reservation: store the record anew.
                u.reservedRow = 0;
                e = table_->Add();
            }
        }
        // The reservation is cleared only after a successful write; a failed Put keeps it for
        // another try.
        if (e == 0) u.reservedRow = 0;
        return LevelOf(e);
    }
    // Without a reservation the record gets its number at insert time.
    return LevelOf(AutoNumber());
}

int FileManager::Insert() {
    if (UseFile()) return ReportError(kMsgOpenFailed);
    int r = TryInsert();
    return r == kLevelBenign ? r : ReportError(kMsgAddFailed);
}

int FileManager::TryUpdate() {
    if (UseFile()) return kLevelFatal;
    return LevelOf(table_->Put());
}

int FileManager::Update() {
    if (UseFile()) return ReportError(kMsgOpenFailed);
    int r = TryUpdate();
    return r == kLevelBenign ? r : ReportError(kMsgPutFailed);
}

int FileManager::TryUpdate(const void* asRead) {
    if (UseFile()) return kLevelFatal;
    return LevelOf(table_->Put(asRead));
}

int FileManager::Update(const void* asRead) {
    if (UseFile()) return ReportError(kMsgOpenFailed);
    int r = TryUpdate(asRead);
    return r == kLevelBenign ? r : ReportError(kMsgPutFailed);
}

int FileManager::TryDelete() {
    if (UseFile()) return kLevelFatal;
    return LevelOf(table_->Delete());
}

int FileManager::Delete() {
    if (UseFile()) return ReportError(kMsgOpenFailed);
    int r = TryDelete();
    return r == kLevelBenign ? r : ReportError(kMsgDeleteFailed);
}

// New records.

int FileManager::PrimeRecord(bool suppressClear) {
    // suppressClear keeps the buffer's current values; defaults are set in either case.
    if (!suppressClear) table_->Clear();
    SetNewRecordDefaults();
    bool hasAuto = false;
    // Only keys added with autoNumber reserve a number here; without one the call returns benign
    // with the error cleared.
    for (const KeyInfo& k : keys_) hasAuto = hasAuto || k.autoNumber;
    if (!hasAuto) {
        ClearLastError();
        return kLevelBenign;
    }
    return PrimeAutoInc();
}

int FileManager::TryPrimeAutoInc() {
    if (UseFile()) return kLevelFatal;
    // A thread holds at most one reserved row, so a second prime keeps the first.
    if (use().reservedRow) return kLevelBenign;
    int e = AutoNumber();
    if (e) return LevelOf(e) == kLevelBenign ? kLevelBenign : kLevelFatal;
    // The table's current Pointer after the Add is taken as the reserved row that TryInsert will
    // overwrite.
    use().reservedRow = table_->Pointer();
    return kLevelBenign;
}

int FileManager::PrimeAutoInc() {
    // Retry as long as the user asks to, within reason.
    for (int attempt = 0; attempt < 100; ++attempt) {
        int r = TryPrimeAutoInc();
        if (r == kLevelBenign) return r;
        if (!errors_) return r;
        int code = LastErrorCode();
        std::string fc = LastFileErrorCode(), ft = LastFileErrorText();
        // Each failure shows kMsgAutoIncFailed. Only a Retry answer tries again, any other answer
        // gives kLevelCancel, and 100 failed tries end fatal.
        int button = Throw(kMsgAutoIncFailed);
        // The reservation's error is set back after the message, so a caller that stops reads it
        // rather than the message's.
        SetLastError(code, fc, ft);
        if (button != kButtonRetry) return kLevelCancel;
    }
    return kLevelFatal;
}

void FileManager::CancelAutoInc() {
    ThreadUse& u = use();
    if (!u.reservedRow) return;
    int64_t row = u.reservedRow;
    // The reservation is cleared before the delete, so the thread can reserve again whatever
    // DeleteRow returns.
    u.reservedRow = 0;
    table_->DeleteRow(row);
}

// Checks.

int FileManager::ValidateField(int) { return 0; }

int FileManager::ValidateRecord(int* failedField) {
    // Group fields are skipped. The first field whose check fails stops the walk and its number
    // goes to failedField; 0 there means every field passed.
    for (const FieldDef& f : def_->fields) {
        if (f.isGroup()) continue;
        if (int r = ValidateField(f.number)) {
            if (failedField) *failedField = f.number;
            return r;
        }
    }
    if (failedField) *failedField = 0;
    return 0;
}

// The evaluator.

void FileManager::BindFields() {
    Bindings& b = CurrentBindings();
    int thread = CurrentProcedureThread();
    Table* t = table_;
    for (const FieldDef& f : def_->fields) {
        if (f.isGroup()) continue;
        const FieldDef* fp = &f;
        // Each getter captures the table and the binding thread, so evaluating the expression
        // later reads that thread's record, not the evaluating thread's.
        b.Bind(f.name, [t, thread, fp] { return fp->get(t->Record(thread)); });
    }
}

void FileManager::BindMemo(std::string_view memoName) {
    const MemoDef* m = def_->memo(memoName);
    // A memo name the definition does not know binds nothing.
    if (!m) return;
    int thread = CurrentProcedureThread();
    Table* t = table_;
    CurrentBindings().Bind(m->name, [t, thread, m] { return Value(m->get(t->Record(thread))); });
}

}  // namespace kr::data
