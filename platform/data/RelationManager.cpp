/*
 * Keeps the rules between related files: each manager serves one file manager and holds relations
 * to child managers (update and delete modes, child key, linking fields) plus a list of parent
 * managers. Open and Close spread to every manager reachable through children and parents. Delete,
 * Update and their Try forms all go through Apply, which opens one write scope per database the
 * chain touches, re-reads the record, runs every restriction before any cascade, recurses down the
 * chain and writes the record. Dropping the scopes on any failure rolls every file back; the
 * recursion depth is counted per thread.
 */
#include <algorithm>

#include "platform/data/AnotherWriter.h"
#include "platform/data/Database.h"
#include "platform/data/Errors.h"
#include "platform/data/FileManager.h"
#include "platform/data/TableImpl.h"
#include "platform/runtime/ErrorCodes.h"

namespace kr::data {

namespace {

// Relations never nest deeper than this; a chain that does (a relation back
// to itself through others) is refused rather than followed for ever.
constexpr int kMaxDepth = 32;

// The linking fields' values in link order, from the parent side when `parent`, else the child
// side. Parent values select a relation's children and also tell whether an update moved the link.
std::vector<Value> LinkValues(const std::vector<RelationManager::Link>& links, const void* record, bool parent) {
    std::vector<Value> v;
    for (const auto& l : links) v.push_back((parent ? l.parent : l.child)->get(record));
    return v;
}

// The child-side fields in the same order as LinkValues, so ForEachMatch pairs field i with value
// i.
std::vector<const FieldDef*> ChildFields(const RelationManager::Relation& r) {
    std::vector<const FieldDef*> f;
    for (const auto& l : r.links) f.push_back(l.child);
    return f;
}

// Per thread, so nested cascades on different threads do not add to one count.
thread_local int t_depth = 0;

// Counts up on construction and down on destruction, even when `ok` is false, so the count stays
// balanced; the 33rd nested call gets `ok` false.
struct DepthGuard {
    bool ok;
    DepthGuard() : ok(++t_depth <= kMaxDepth) {}
    ~DepthGuard() { --t_depth; }
};

}  // namespace

RelationManager::RelationManager() = default;
RelationManager::~RelationManager() = default;

// Registers this manager with its file manager; Shutdown unregisters only if the file still points
// at this one.
void RelationManager::Init(FileManager* file) {
    me_ = file;
    if (file) file->relations_ = this;
}

void RelationManager::Shutdown() {
    relations_.clear();
    parents_.clear();
    if (me_ && me_->relations_ == this) me_->relations_ = nullptr;
}

// The relation starts with no links; AddRelationLink adds to the last relation added, so links
// must follow their relation.
void RelationManager::AddRelation(RelationManager* child, int updateMode, int deleteMode, const KeyDef* childKey) {
    Relation r;
    r.child = child;
    r.updateMode = updateMode;
    r.deleteMode = deleteMode;
    r.childKey = childKey;
    relations_.push_back(std::move(r));
}

// The key stays null when the child or its file manager is missing.
void RelationManager::AddRelation(RelationManager* child, int updateMode, int deleteMode, std::string_view childKey) {
    const KeyDef* k = child && child->me_ ? child->me_->def().key(childKey) : nullptr;
    AddRelation(child, updateMode, deleteMode, k);
}

// A link is dropped when either name is no field or names a group; a relation left with no links
// is skipped by both cascade passes.
void RelationManager::AddRelationLink(std::string_view parentField, std::string_view childField) {
    if (relations_.empty() || !me_) return;
    Relation& r = relations_.back();
    Link l;
    l.parent = me_->def().field(parentField);
    l.child = r.child && r.child->me_ ? r.child->me_->def().field(childField) : nullptr;
    if (l.parent && l.child && !l.parent->isGroup() && !l.child->isGroup()) r.links.push_back(l);
}

void RelationManager::AddRelationFile(RelationManager* parent) {
    if (parent && std::find(parents_.begin(), parents_.end(), parent) == parents_.end()) parents_.push_back(parent);
}

// Depth first, this manager included; the check at the top stops cycles such as parent to child
// and back.
void RelationManager::CollectRelated(std::vector<RelationManager*>& out) {
    if (std::find(out.begin(), out.end(), this) != out.end()) return;
    out.push_back(this);
    for (const Relation& r : relations_)
        if (r.child) r.child->CollectRelated(out);
    for (RelationManager* p : parents_) p->CollectRelated(out);
}

// Only the own file's failure is returned; related files are opened with TryOpen and their results
// ignored.
int RelationManager::Open() {
    if (!me_) return kLevelFatal;
    int r = me_->Open();
    if (r != kLevelBenign) return r;
    std::vector<RelationManager*> related;
    CollectRelated(related);
    for (RelationManager* rm : related)
        if (rm != this && rm->me_) rm->me_->TryOpen();
    return kLevelBenign;
}

// Related files close first; the result is that of the own file.
int RelationManager::Close() {
    if (!me_) return kLevelBenign;
    std::vector<RelationManager*> related;
    CollectRelated(related);
    for (RelationManager* rm : related)
        if (rm != this && rm->me_) rm->me_->Close();
    return me_->Close();
}

// Only files reached through restrict or cascade relations for this kind of write join the
// transaction. A table already listed is not revisited, so cycles end.
void RelationManager::CollectTables(bool isDelete, std::vector<Table*>& out) const {
    Table* t = &me_->File();
    if (std::find(out.begin(), out.end(), t) != out.end()) return;
    out.push_back(t);
    for (const Relation& r : relations_) {
        int mode = isDelete ? r.deleteMode : r.updateMode;
        if ((mode == kRIRestrict || mode == kRICascade) && r.child && r.child->me_) r.child->CollectTables(isDelete, out);
    }
}

RelationManager::Outcome RelationManager::CascadeDelete(const void* record, std::string& blockedBy) {
    DepthGuard depth;
    if (!depth.ok) return Outcome::Failed;
    // Restrictions first, so nothing is touched when one refuses.
    for (const Relation& r : relations_) {
        if (r.deleteMode != kRIRestrict || !r.child || r.links.empty()) continue;
        bool any = false;
        // The callback stops the scan at the first match: only whether any child exists matters.
        int e = r.child->me_->File().ForEachMatch(r.childKey, ChildFields(r), LinkValues(r.links, record, true),
                                                   [&](int64_t, const void*) {
                                                       any = true;
                                                       return false;
                                                   });
        if (e) return Outcome::Failed;
        if (any) {
            blockedBy = r.child->me_->ErrorName();
            return Outcome::Restricted;
        }
    }
    for (const Relation& r : relations_) {
        if (r.deleteMode != kRICascade || !r.child || r.links.empty()) continue;
        Table& child = r.child->me_->File();
        // Matches are copied out first, so the deletions happen after the scan has ended.
        std::vector<std::pair<int64_t, AnyRecord>> rows;
        int e = child.ForEachMatch(r.childKey, ChildFields(r), LinkValues(r.links, record, true),
                                   [&](int64_t row, const void* rec) {
                                       AnyRecord copy(child.def());
                                       child.def().copy(copy.get(), rec);
                                       rows.emplace_back(row, copy);
                                       return true;
                                   });
        if (e) return Outcome::Failed;
        for (auto& [row, rec] : rows) {
            // Grandchildren go first, so a restriction deeper down refuses before this row is
            // deleted.
            Outcome o = r.child->CascadeDelete(rec.get(), blockedBy);
            if (o != Outcome::Done) return o;
            // A row that is already gone (record not available) is not a failure.
            if (child.DeleteRow(row) && LastErrorCode() != kRecordNotAvailable) return Outcome::Failed;
        }
    }
    return Outcome::Done;
}

RelationManager::Outcome RelationManager::CascadeUpdate(const void* oldRecord, const void* newRecord,
                                                       std::string& blockedBy) {
    DepthGuard depth;
    if (!depth.ok) return Outcome::Failed;
    // Relations whose parent-side link values are equal in the old and new record are skipped in
    // both passes.
    auto changed = [&](const Relation& r) {
        return LinkValues(r.links, oldRecord, true) != LinkValues(r.links, newRecord, true);
    };
    for (const Relation& r : relations_) {
        if (r.updateMode != kRIRestrict || !r.child || r.links.empty() || !changed(r)) continue;
        bool any = false;
        // Existing children are found by the old link values.
        int e = r.child->me_->File().ForEachMatch(r.childKey, ChildFields(r), LinkValues(r.links, oldRecord, true),
                                                   [&](int64_t, const void*) {
                                                       any = true;
                                                       return false;
                                                   });
        if (e) return Outcome::Failed;
        if (any) {
            blockedBy = r.child->me_->ErrorName();
            return Outcome::Restricted;
        }
    }
    for (const Relation& r : relations_) {
        if (r.updateMode != kRICascade || !r.child || r.links.empty() || !changed(r)) continue;
        Table& child = r.child->me_->File();
        const TableDef& cdef = child.def();
        std::vector<std::pair<int64_t, AnyRecord>> rows;
        int e = child.ForEachMatch(r.childKey, ChildFields(r), LinkValues(r.links, oldRecord, true),
                                   [&](int64_t row, const void* rec) {
                                       AnyRecord copy(cdef);
                                       cdef.copy(copy.get(), rec);
                                       rows.emplace_back(row, copy);
                                       return true;
                                   });
        if (e) return Outcome::Failed;
        std::vector<Value> newValues = LinkValues(r.links, newRecord, true);
        for (auto& [row, rec] : rows) {
            // The copy gets the new link values and is passed down as the child's new record, so
            // grandchildren linked through those fields follow. Only the linking fields are
            // written back to the row.
            AnyRecord updated(rec);
            for (std::size_t i = 0; i < r.links.size(); ++i) r.links[i].child->set(updated.get(), newValues[i]);
            Outcome o = r.child->CascadeUpdate(rec.get(), updated.get(), blockedBy);
            if (o != Outcome::Done) return o;
            if (child.UpdateRowFields(row, ChildFields(r), newValues)) return Outcome::Failed;
        }
    }
    return Outcome::Done;
}

int RelationManager::Apply(bool isDelete, bool report) {
    if (!me_) return kLevelFatal;
    FileManager& fm = *me_;
    if (fm.UseFile()) return report ? fm.ReportError(kMsgOpenFailed) : kLevelFatal;
    Table& t = fm.File();
    const TableDef& def = t.def();
    // Row 0: no current record to delete or put.
    int64_t row = t.Pointer();
    int failMsg = isDelete ? kMsgDeleteFailed : kMsgPutFailed;
    if (row == 0) {
        SetLastError(kRecordNotAvailable);
        return report ? fm.ReportError(failMsg) : kLevelNotify;
    }
    // The record as the thread's form read it (Watch), checked in the
    // transaction below: counted for the another-writer switch before it
    // begins.
    const void* kept = t.KeptAsRead();
    AnyRecord asRead(def);
    if (kept) {
        def.copy(asRead.get(), kept);
        BeforeCheckedWrite(t, {{row, asRead.get(), isDelete ? nullptr : t.Record()}});
    }
    // Every file of the chain in one transaction, in a fixed order.
    std::vector<Table*> tables;
    CollectTables(isDelete, tables);
    std::vector<std::shared_ptr<Database>> dbs;
    for (Table* tb : tables)
        if (auto d = tb->impl().connection())
            if (std::find(dbs.begin(), dbs.end(), d) == dbs.end()) dbs.push_back(d);
    // Scopes start in path order, so every writer takes the databases in the same order.
    std::sort(dbs.begin(), dbs.end(), [](const auto& a, const auto& b) { return a->path() < b->path(); });
    std::vector<std::unique_ptr<WriteScope>> scopes;
    for (auto& d : dbs) {
        scopes.push_back(std::make_unique<WriteScope>(*d));
        // One scope failing drops all those already opened before returning.
        if (int e = scopes.back()->error()) {
            scopes.clear();
            SetLastError(e, LastFileErrorCode(), LastFileErrorText());
            return report ? fm.ReportError(kMsgLogoutFailed) : kLevelFatal;
        }
    }

    AnyRecord stored(def);
    // Read inside the transaction: the cascades compare against the stored record, not the form's
    // copy.
    int e = t.ReadRow(row, stored.get());
    Outcome outcome = Outcome::Failed;
    std::string blockedBy;
    bool changed = false;
    if (e == 0 && kept && isDelete) {
        // A record another writer changed since the form read it is not
        // deleted: the form shows what is stored (a change is refused by
        // the table's PUT itself).
        for (const FieldDef& f : def.fields)
            if (!f.isGroup() && !f.mark && f.get(stored.get()) != f.get(asRead.get())) changed = true;
        for (const MemoDef& m : def.memos)
            if (m.get(stored.get()) != m.get(asRead.get())) changed = true;
    }
    // The transaction is dropped, the buffer shows the stored record and it is watched again, so a
    // retry compares against it.
    if (changed) {
        scopes.clear();
        def.copy(t.Record(), stored.get());
        t.WatchCurrent();
        SetLastError(kRecordChanged);
        return report ? fm.ReportError(failMsg) : kLevelNotify;
    }
    if (e == 0) {
        if (isDelete) {
            outcome = CascadeDelete(stored.get(), blockedBy);
            if (outcome == Outcome::Done && t.Delete()) outcome = Outcome::Failed;
        } else {
            outcome = CascadeUpdate(stored.get(), t.Record(), blockedBy);
            if (outcome == Outcome::Done && t.Put()) outcome = Outcome::Failed;
        }
    } else if (e == kRecordNotFound) {
        SetLastError(kRecordNotAvailable);
    }
    // Commits run in path order and stop at the first failing one.
    if (outcome == Outcome::Done) {
        int code = 0;
        for (auto& s : scopes)
            if (!code) code = s->Commit();
        if (code) {
            scopes.clear();
            return report ? fm.ReportError(failMsg) : kLevelFatal;
        }
        ClearLastError();
        return kLevelBenign;
    }
    // The error is taken before the scopes are dropped and set again afterwards.
    int code = LastErrorCode();
    std::string fc = LastFileErrorCode(), ft = LastFileErrorText();
    scopes.clear();  // rolls every file back
    if (outcome == Outcome::Restricted) {
        SetLastError(kRecordNotAvailable, "", "The record is referenced from " + blockedBy);
        // The buffer's linking fields return to their stored values, so the refused update does
        // not leave new links showing.
        if (!isDelete) {
            // The linking fields go back to their stored values.
            for (const Relation& r : relations_)
                if (r.updateMode == kRIRestrict)
                    for (const Link& l : r.links) l.parent->set(t.Record(), l.parent->get(stored.get()));
        }
        if (report && fm.Errors()) {
            fm.Errors()->SetFile(blockedBy);
            fm.Errors()->Throw(isDelete ? kMsgRestrictDelete : kMsgRestrictUpdate);
            // Set again after the message has been thrown.
            SetLastError(kRecordNotAvailable, "", "The record is referenced from " + blockedBy);
        }
        return kLevelNotify;
    }
    // A failure with no error code set is the depth limit.
    if (code == 0) SetLastError(kDriverError, "", "The relations could not be applied (they nest too deeply)");
    else SetLastError(code, fc, ft);
    if (report) return fm.ReportError(failMsg);
    // Without a report, duplicate keys and missing records are only a notice; anything else is
    // fatal.
    return code == kDuplicateKey || code == kRecordNotAvailable ? kLevelNotify : kLevelFatal;
}

// With `query`, only an OK or Yes answer goes on to delete.
int RelationManager::Delete(bool query) {
    if (query && me_ && me_->Errors()) {
        int button = me_->Throw(kMsgConfirmDelete);
        if (button != kButtonOk && button != kButtonYes) return kLevelCancel;
    }
    return Apply(true, true);
}

int RelationManager::TryDelete() { return Apply(true, false); }
// The argument is ignored; Update always reports.
int RelationManager::Update(bool) { return Apply(false, true); }
int RelationManager::TryUpdate() { return Apply(false, false); }

}  // namespace kr::data
