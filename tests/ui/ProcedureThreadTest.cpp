// START, procedure threads, posted events, the single-instance rule and
// window-modal calls, with real windows on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include "ProbeWindow.h"
#include "UiTestSupport.h"
#include "platform/runtime/ProcedureContext.h"
#include "platform/ui/ProcedureThread.h"
#include "platform/ui/Requests.h"
#include "platform/ui/Toolbar.h"

namespace kr {
namespace {

using test::ProbeRecord;
using test::ProbeWindow;
using test::WaitFor;

// Fixture for the tests below, which use real windows. TearDown runs test::CloseAllWindows after
// each test because several tests leave windows open on live procedure threads.
class ProcedureThreadTest : public ::testing::Test {
protected:
    void TearDown() override { test::CloseAllWindows(); }

    // Starts a probe list on a thread of its own; the window is left in *out.
    int StartProbe(const std::string& name, std::shared_ptr<ProbeRecord> rec, bool single,
                   ProbeWindow** out = nullptr, bool* opened = nullptr) {
        // The lambda captures by value, so name, rec, single and the two out-pointers are copies.
        // The out-pointers are written inside the started procedure, and callers read them as soon
        // as Start returns. That works because Start runs the body before it returns, as the
        // "Housework" test shows with ran == 1. The return value is the new procedure thread's
        // number.
        return Start(name, [=] {
            auto* w = new ProbeWindow(name, rec, single);
            bool ok = w->Open();
            if (opened) *opened = ok;
            // A refused Open leaves *out null, so a caller's ASSERT_TRUE(w) stops the test. One
            // case is a second copy of a single-instance list.
            if (out) *out = ok ? w : nullptr;
        });
    }
};

TEST_F(ProcedureThreadTest, StartGivesEachProcedureItsOwnThreadUntilItsWindowCloses) {
    auto rec = std::make_shared<ProbeRecord>();
    std::vector<int> ended;
    int endThreadSeen = 0;
    // The hook captures locals by reference, so it is removed with the returned handle before the
    // test returns. It records which thread ended and which procedure thread was current while it
    // ran.
    int hook = AddThreadEndHook([&](int t) {
        ended.push_back(t);
        endThreadSeen = CurrentProcedureThread();
    });
    int seenInside = 0;
    ProbeWindow* w = nullptr;
    int t = Start("BrowseProbe", [&] {
        seenInside = CurrentProcedureThread();
        w = new ProbeWindow("BrowseProbe", rec);
        w->Open();
    });
    // The test thread counts as thread 1 (see the check two lines down), so a started procedure
    // must get a number above 1.
    ASSERT_GT(t, 1);
    EXPECT_EQ(seenInside, t);
    EXPECT_EQ(CurrentProcedureThread(), 1) << "START returns to the caller's thread";
    EXPECT_TRUE(IsThreadLive(t));
    ProcedureThreadInfo info;
    ASSERT_TRUE(ThreadInfo(t, &info));
    EXPECT_EQ(info.procedure, "BrowseProbe");
    EXPECT_EQ(info.window, w->Window());
    // The opened count is polled with WaitFor rather than read at once.
    EXPECT_TRUE(WaitFor([&] { return rec->opened == 1; }));

    // Closing the only window on the thread is what ends it. Kill then runs once, in thread t, and
    // the end hook fires once for t.
    w->Window()->close();
    EXPECT_TRUE(WaitFor([&] { return !IsThreadLive(t); }));
    EXPECT_EQ(rec->killed, 1);
    EXPECT_EQ(rec->killThread, t);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0], t);
    EXPECT_EQ(endThreadSeen, t) << "end hooks run for the ending thread";
    RemoveThreadEndHook(hook);
}

// A body that opens no window still gets a thread number, but that thread is not live after Start
// returns. An unregistered name gives 0.
TEST_F(ProcedureThreadTest, AProcedureWithoutAWindowEndsAtOnceAndUnknownNamesStartNothing) {
    int ran = 0;
    int t = Start("Housework", [&] { ++ran; });
    EXPECT_EQ(ran, 1);
    EXPECT_GT(t, 1);
    EXPECT_FALSE(IsThreadLive(t));
    EXPECT_EQ(Start("NoSuchProcedure"), 0);

    RegisterProcedure("RegisteredProbe", [&] { ++ran; });
    // Names match regardless of case: "RegisteredProbe" is found as "registeredprobe" and as
    // "REGISTEREDPROBE". ran reaches 2 because "Housework" already counted once.
    EXPECT_TRUE(IsProcedureRegistered("registeredprobe"));
    EXPECT_GT(Start("REGISTEREDPROBE"), 1);
    EXPECT_EQ(ran, 2);
}

// The events are posted crosswise, 1090 to B and 1097 to A. Each window records (event, current
// thread), so a wrong target or a wrong thread shows up in the pairs.
TEST_F(ProcedureThreadTest, PostedEventsReachOnlyTheirThreadsWindowInItsScope) {
    auto a = std::make_shared<ProbeRecord>();
    auto b = std::make_shared<ProbeRecord>();
    int ta = StartProbe("ListA", a, false);
    int tb = StartProbe("ListB", b, false);
    ASSERT_NE(ta, tb);
    EXPECT_TRUE(Post(1090, tb));
    EXPECT_TRUE(Post(1097, ta));
    EXPECT_TRUE(WaitFor([&] { return a->events.size() == 1 && b->events.size() == 1; }));
    // Pumping after the wait gives any extra delivery a chance to arrive before the sizes are
    // checked exactly.
    test::Pump();
    ASSERT_EQ(a->events.size(), 1u);
    EXPECT_EQ(a->events[0], std::make_pair(1097, ta));
    ASSERT_EQ(b->events.size(), 1u);
    EXPECT_EQ(b->events[0], std::make_pair(1090, tb));

    EXPECT_FALSE(Post(1090, 99999)) << "no such thread";
    // Event 0 and kMaxUserEvent + 1 are both refused. Like the unknown thread 99999, they make
    // Post return false.
    EXPECT_FALSE(Post(0, ta));
    EXPECT_FALSE(Post(kMaxUserEvent + 1, ta));

    // The group ignores the repeated Add of ta: three adds leave two threads. PostToAll then
    // brings each list to two events.
    ThreadGroup group;
    group.Add(ta);
    group.Add(tb);
    group.Add(ta);
    EXPECT_EQ(group.Threads().size(), 2u);
    group.PostToAll(1090);
    EXPECT_TRUE(WaitFor([&] { return a->events.size() == 2 && b->events.size() == 2; }));
    // ta's top window is ListA. Closing it ends ta, and the group drops the ended thread, leaving
    // only tb.
    TopWindowOf(ta)->close();
    EXPECT_TRUE(WaitFor([&] { return !IsThreadLive(ta); }));
    EXPECT_EQ(group.Threads(), std::vector<int>{tb}) << "an ended thread leaves the group";
}

TEST_F(ProcedureThreadTest, ControlSignalsRunInTheirWindowsThread) {
    auto rec = std::make_shared<ProbeRecord>();
    ProbeWindow* w = nullptr;
    int t = StartProbe("SignalProbe", rec, false, &w);
    ASSERT_TRUE(w);
    // A plain connection made by window code, not through the manager's hooks.
    int seen = 0;
    QObject::connect(w->ui.button, &QPushButton::clicked, [&] { seen = CurrentProcedureThread(); });
    // The click is queued, so it fires from the event loop rather than inside this call. The plain
    // connection and the manager's TakeAccepted must both see thread t, while the test thread
    // stays 1.
    QMetaObject::invokeMethod(w->ui.button, "click", Qt::QueuedConnection);
    EXPECT_TRUE(WaitFor([&] { return seen != 0; }));
    EXPECT_EQ(seen, t);
    EXPECT_EQ(rec->accepted, std::vector<std::string>{"button"});
    EXPECT_EQ(rec->acceptedThread, t);
    EXPECT_EQ(CurrentProcedureThread(), 1);
}

// The second Start of the single-instance name must fail to open and end its thread at once. It
// also posts kEventAlreadyOpen to the first copy, on the first copy's thread. InstanceThread
// matches the name regardless of case.
TEST_F(ProcedureThreadTest, ASecondStartOfASingleInstanceListPosts518ToTheOpenCopy) {
    auto first = std::make_shared<ProbeRecord>();
    auto second = std::make_shared<ProbeRecord>();
    // secondOpened starts true so the test can see Open write false into it.
    bool firstOpened = false, secondOpened = true;
    int t1 = StartProbe("BrowseSingle", first, true, nullptr, &firstOpened);
    ASSERT_TRUE(firstOpened);
    EXPECT_EQ(InstanceThread("browsesingle"), t1);
    int windowsBefore = QApplication::topLevelWidgets().size();

    int t2 = StartProbe("BrowseSingle", second, true, nullptr, &secondOpened);
    EXPECT_FALSE(secondOpened);
    EXPECT_FALSE(IsThreadLive(t2)) << "the refused copy ends at once";
    EXPECT_TRUE(WaitFor([&] { return first->events.size() == 1; }));
    EXPECT_EQ(first->events[0], std::make_pair(kEventAlreadyOpen, t1));
    test::Pump();
    EXPECT_EQ(second->opened, 0);
    int visible = 0;
    // Counts the visible top-level windows titled with the list's name. One means the refused copy
    // never showed a window.
    for (QWidget* w : QApplication::topLevelWidgets()) visible += w->isVisible() && w->windowTitle() == "BrowseSingle";
    EXPECT_EQ(visible, 1);
    EXPECT_LE(QApplication::topLevelWidgets().size(), windowsBefore + 1);

    // A list opened to select a record is exempt.
    auto picker = std::make_shared<ProbeRecord>();
    bool pickerOpened = false;
    Start("Picker", [&] {
        // The request is set before the window is built. Init reads it through Request(), and
        // picker->request records kSelectRecord. With that request the copy opens beside the first
        // one.
        GlobalRequest() = kSelectRecord;
        auto* w = new ProbeWindow("BrowseSingle", picker, true);
        pickerOpened = w->Open();
    });
    EXPECT_TRUE(pickerOpened);
    EXPECT_EQ(picker->request, kSelectRecord);
    EXPECT_EQ(InstanceThread("BrowseSingle"), t1) << "the exempt copy does not take the name";

    // Once the first copy is gone the name is free again.
    TopWindowOf(t1)->close();
    // After t1 ends, the name has no instance thread (0), and a fresh copy opens.
    EXPECT_TRUE(WaitFor([&] { return !IsThreadLive(t1); }));
    EXPECT_EQ(InstanceThread("BrowseSingle"), 0);
    bool again = false;
    StartProbe("BrowseSingle", std::make_shared<ProbeRecord>(), true, nullptr, &again);
    EXPECT_TRUE(again);
}

// The form is called under ProcedureThreadScope(t), so it runs on the list's thread. It comes up
// window-modal, parented to the list window, and becomes t's top window.
TEST_F(ProcedureThreadTest, AFormCalledFromAListRunsOnTheListsThreadAndReportsItsResponse) {
    auto list = std::make_shared<ProbeRecord>();
    ProbeWindow* lw = nullptr;
    int t = StartProbe("BrowseParent", list, false, &lw);
    ASSERT_TRUE(lw);

    auto form = std::make_shared<ProbeRecord>();
    ProbeWindow* fw = nullptr;
    int response = 0, responseThread = 0, globalResponse = 0;
    {
        ProcedureThreadScope scope(t);
        // Set just before the form is built, the request is consumed by it: form->request records
        // kChangeRecord and the global request is back to kNoRequest.
        GlobalRequest() = kChangeRecord;
        fw = new ProbeWindow("UpdateChild", form);
        // Call's callback receives the response code. It runs on thread t, and GlobalResponse
        // holds the same code by then.
        ASSERT_TRUE(fw->Call([&](int r) {
            response = r;
            responseThread = CurrentProcedureThread();
            globalResponse = GlobalResponse();
        }));
        EXPECT_EQ(GlobalRequest(), kNoRequest) << "the form takes the request over";
    }
    EXPECT_EQ(form->request, kChangeRecord);
    EXPECT_EQ(fw->Thread(), t);
    EXPECT_EQ(fw->Window()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(fw->Window()->parentWidget(), lw->Window());
    EXPECT_EQ(TopWindowOf(t), fw->Window());

    // Events for the thread go to its innermost window while the form is open.
    Post(1090, t);
    EXPECT_TRUE(WaitFor([&] { return form->events.size() == 1; }));
    EXPECT_TRUE(list->events.empty());

    fw->ui.edit->setText("x");
    // Pressing OK first runs the accept-all pass, with names marked "*", over edit and check only:
    // the label and buttons are not in it. Then TakeCompleted runs once, and the callback gets
    // kRequestCompleted.
    fw->ui.ok->click();
    EXPECT_TRUE(WaitFor([&] { return response != 0; }));
    EXPECT_EQ(response, kRequestCompleted);
    EXPECT_EQ(globalResponse, kRequestCompleted);
    EXPECT_EQ(responseThread, t);
    EXPECT_EQ(form->completedCalls, 1);
    // The accept-all pass reaches the data controls before completion.
    std::vector<std::string> pass(form->accepted.begin(), form->accepted.end());
    EXPECT_EQ(pass, (std::vector<std::string>{"edit*", "check*"}));
    EXPECT_TRUE(IsThreadLive(t)) << "a called window does not end the thread";
    // The called form's close gives the top-window slot back to the list and leaves thread t live.
    // A later post to t reaches the list.
    EXPECT_TRUE(WaitFor([&] { return TopWindowOf(t) == lw->Window(); }));
    Post(1090, t);
    EXPECT_TRUE(WaitFor([&] { return list->events.size() == 1; }));
}

// A form that takes no events: what was posted to the thread goes on down
// to the list it was opened over, in the list's thread, also while the form
// closes; an event posted to the form's own window stays with it.
TEST_F(ProcedureThreadTest, AThreadsEventTheFormDoesNotTakeGoesOnToTheWindowUnderIt) {
    auto list = std::make_shared<ProbeRecord>();
    ProbeWindow* lw = nullptr;
    int t = StartProbe("BrowsePassDown", list, false, &lw);
    ASSERT_TRUE(lw);
    auto form = std::make_shared<ProbeRecord>();
    ProbeWindow* fw = nullptr;
    auto inner = std::make_shared<ProbeRecord>();
    ProbeWindow* iw = nullptr;
    {
        ProcedureThreadScope scope(t);
        fw = new ProbeWindow("UpdatePassDown", form);
        // With takesEvents false, TakeEvent records the event and then answers false. A thread
        // event therefore goes through inner, then form, then list, and each records it once.
        fw->takesEvents = false;
        ASSERT_TRUE(fw->Call());
        iw = new ProbeWindow("PickPassDown", inner);
        iw->takesEvents = false;
        ASSERT_TRUE(iw->Call());
    }
    ASSERT_EQ(TopWindowOf(t), iw->Window());
    EXPECT_TRUE(Post(1090, t));
    EXPECT_TRUE(WaitFor([&] { return list->events.size() == 1; }));
    EXPECT_EQ(inner->events.size(), 1u);
    EXPECT_EQ(form->events.size(), 1u);
    EXPECT_EQ(list->events[0], std::make_pair(1090, t));

    // Posted to one window directly, the event stays there even though TakeEvent answered false.
    // The form and list counts stay as they were after the pump.
    PostToWindow(iw->Window(), 1097);
    EXPECT_TRUE(WaitFor([&] { return inner->events.size() == 2; }));
    test::Pump(50);
    EXPECT_EQ(form->events.size(), 1u) << "an event for one window is not passed on";
    EXPECT_EQ(list->events.size(), 1u);

    // Posted, then the window closes before it is delivered: the list still gets it.
    Post(1091, t);
    // 1091 is still queued when the inner window closes. It must still reach the list as that
    // list's second event, with thread t.
    iw->CloseNow();
    EXPECT_TRUE(WaitFor([&] { return list->events.size() == 2; }));
    EXPECT_EQ(list->events[1], std::make_pair(1091, t));
}

// The second form is called from inside the first form's response callback, while the first window
// is still being torn down. The first is a Qt::Dialog, not a child window.
TEST_F(ProcedureThreadTest, AFormOpenedFromTheLastOnesResponseStacksOverTheListAsADialog) {
    auto list = std::make_shared<ProbeRecord>();
    ProbeWindow* lw = nullptr;
    int t = StartProbe("BrowseNext", list, false, &lw);
    ASSERT_TRUE(lw);
    ProcedureThreadScope scope(t);

    // The list opens its next form from the first form's response, while the
    // first one's window is still on its way out.
    ProbeWindow* second = nullptr;
    auto* first = new ProbeWindow("UpdateFirst", std::make_shared<ProbeRecord>());
    first->Call([&](int) {
        second = new ProbeWindow("UpdateSecond", std::make_shared<ProbeRecord>());
        second->Call();
    });
    EXPECT_EQ(first->Window()->windowType(), Qt::Dialog) << "the window manager keeps it over the list";
    first->ui.cancel->click();
    ASSERT_TRUE(WaitFor([&] { return second != nullptr; }));
    QPointer<QWidget> secondWindow = second->Window();
    // The pump lets the first window's deferred deletion happen. A QPointer goes null if the
    // second window was deleted along with it, so the assert catches a wrong parent.
    test::Pump(100);  // the first window is deleted meanwhile
    ASSERT_TRUE(secondWindow) << "the second form went with the first one's window";
    EXPECT_EQ(secondWindow->parentWidget(), lw->Window());
    EXPECT_TRUE(secondWindow->isVisible());
    EXPECT_EQ(TopWindowOf(t), secondWindow.data());
    second->Close();
}

// Kill runs through onKill during the first form's close. A form called from there must attach to
// the list, which stays open, and still deliver its OK answer.
TEST_F(ProcedureThreadTest, AFormCalledWhileAnotherIsClosingStacksOverTheWindowThatStaysAndAnswers) {
    auto list = std::make_shared<ProbeRecord>();
    ProbeWindow* lw = nullptr;
    int t = StartProbe("BrowseStays", list, false, &lw);
    ASSERT_TRUE(lw);
    ProcedureThreadScope scope(t);

    // From a closing form's Kill: the list is the window that stays.
    QPointer<QWidget> fromKill;
    ProbeWindow* second = nullptr;
    int answer = 0;
    auto* first = new ProbeWindow("UpdateClosing", std::make_shared<ProbeRecord>());
    first->onKill = [&] {
        second = new ProbeWindow("UpdateFromKill", std::make_shared<ProbeRecord>());
        second->Call([&](int r) { answer = r; });
        fromKill = second->Window();
    };
    first->Call();
    first->ui.cancel->click();
    test::Pump(100);  // the first window is deleted meanwhile
    ASSERT_TRUE(fromKill) << "the form went with the closing one's window";
    EXPECT_EQ(fromKill->parentWidget(), lw->Window());
    EXPECT_TRUE(fromKill->isVisible());
    EXPECT_EQ(TopWindowOf(t), fromKill.data());
    second->ui.ok->click();
    EXPECT_TRUE(WaitFor([&] { return answer == kRequestCompleted; })) << "its answer is delivered";

    // From the Kill of a form whose caller closes too (the caller's windows
    // close first): neither of the two stays, the list does.
    QPointer<QWidget> nested;
    ProbeWindow* third = nullptr;
    auto* outer = new ProbeWindow("UpdateOuter", std::make_shared<ProbeRecord>());
    outer->Call();
    auto* inner = new ProbeWindow("UpdateInner", std::make_shared<ProbeRecord>());
    inner->onKill = [&] {
        third = new ProbeWindow("UpdateFromInnerKill", std::make_shared<ProbeRecord>());
        third->Call();
        nested = third->Window();
    };
    inner->Call();
    // Precondition: inner is stacked over outer. Closing outer therefore takes inner too, and the
    // third form opened from inner's Kill must land on the list.
    ASSERT_EQ(inner->Window()->parentWidget(), outer->Window());
    outer->Window()->close();
    test::Pump(100);
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->parentWidget(), lw->Window());
    EXPECT_TRUE(nested->isVisible());
    third->Close();
}

// Three exits report kRequestCancelled: the Cancel button, Escape sent to the window (Kill runs
// once), and Init returning false. In the last case Call returns false, but the callback still
// gets the response.
TEST_F(ProcedureThreadTest, CancelEscapeAndARefusedInitReportCancelled) {
    auto list = std::make_shared<ProbeRecord>();
    ProbeWindow* lw = nullptr;
    int t = StartProbe("BrowseCancel", list, false, &lw);
    ASSERT_TRUE(lw);
    ProcedureThreadScope scope(t);

    int r1 = 0;
    auto* f1 = new ProbeWindow("Form1", std::make_shared<ProbeRecord>());
    f1->Call([&](int r) { r1 = r; });
    f1->ui.cancel->click();
    EXPECT_TRUE(WaitFor([&] { return r1 != 0; }));
    EXPECT_EQ(r1, kRequestCancelled);

    int r2 = 0;
    auto rec2 = std::make_shared<ProbeRecord>();
    auto* f2 = new ProbeWindow("Form2", rec2);
    f2->Call([&](int r) { r2 = r; });
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(f2->Window(), &esc);
    EXPECT_TRUE(WaitFor([&] { return r2 != 0; }));
    EXPECT_EQ(r2, kRequestCancelled);
    EXPECT_EQ(rec2->killed, 1);

    int r3 = 0;
    auto* f3 = new ProbeWindow("Form3", std::make_shared<ProbeRecord>());
    f3->initResult = false;
    EXPECT_FALSE(f3->Call([&](int r) { r3 = r; }));
    EXPECT_TRUE(WaitFor([&] { return r3 != 0; }));
    EXPECT_EQ(r3, kRequestCancelled);

    // A form whose completion fails stays open; the close box can be refused.
    int r4 = 0;
    auto rec4 = std::make_shared<ProbeRecord>();
    auto* f4 = new ProbeWindow("Form4", rec4);
    f4->completeResult = false;
    f4->allowClose = false;
    f4->Call([&](int r) { r4 = r; });
    f4->ui.ok->click();
    f4->Window()->close();
    test::Pump(50);
    EXPECT_EQ(r4, 0);
    EXPECT_TRUE(f4->IsOpen());
    f4->allowClose = true;
    f4->Close();
    EXPECT_TRUE(WaitFor([&] { return r4 != 0; }));
    EXPECT_EQ(r4, kRequestCancelled);
}

// Closing the list kills the form opened over it, in thread t, and the list itself, once each. The
// thread then ends.
TEST_F(ProcedureThreadTest, ClosingAListEndsTheFormOpenOverItFirst) {
    auto list = std::make_shared<ProbeRecord>();
    ProbeWindow* lw = nullptr;
    int t = StartProbe("BrowseOwner", list, false, &lw);
    ASSERT_TRUE(lw);
    auto form = std::make_shared<ProbeRecord>();
    {
        ProcedureThreadScope scope(t);
        (new ProbeWindow("UpdateOwned", form))->Call();
    }
    lw->Window()->close();
    EXPECT_TRUE(WaitFor([&] { return !IsThreadLive(t); }));
    EXPECT_EQ(form->killed, 1);
    EXPECT_EQ(form->killThread, t);
    EXPECT_EQ(list->killed, 1);
}

TEST_F(ProcedureThreadTest, AWindowOpenedWhileTheOwnWindowClosesKeepsTheThreadUntilItCloses) {
    std::vector<int> ended;
    int hook = AddThreadEndHook([&](int t) { ended.push_back(t); });
    ProbeWindow* own = nullptr;
    int t = StartProbe("HousekeepProbe", std::make_shared<ProbeRecord>(), true, &own);
    ASSERT_TRUE(own);

    // Opened again on the same thread right after closing it, with no other
    // window there; the closed one is deleted only at the next turn of the loop.
    QPointer<QWidget> first = own->Window();
    first->close();
    // close() does not delete at once: the QPointer is still set when the second copy opens on the
    // same thread.
    ASSERT_TRUE(first);
    auto rec = std::make_shared<ProbeRecord>();
    auto* second = new ProbeWindow("HousekeepProbe", rec, true);
    {
        ProcedureThreadScope scope(t);
        ASSERT_TRUE(second->Open());
    }
    QPointer<QWidget> again = second->Window();
    // The wait for first to go null makes the checks below run after the old window's deletion.
    // The thread, its info, its top window and its single-instance entry must all now belong to
    // the new window.
    EXPECT_TRUE(WaitFor([&] { return !first; }));
    ASSERT_TRUE(again);
    EXPECT_TRUE(IsThreadLive(t)) << "the thread ended under the window still open on it";
    EXPECT_TRUE(ended.empty()) << "its per-thread stores were released";
    ProcedureThreadInfo info;
    ASSERT_TRUE(ThreadInfo(t, &info));
    EXPECT_EQ(info.window, again.data());
    EXPECT_EQ(TopWindowOf(t), again.data());
    // A child control of the new window maps back to thread t through ThreadOfObject.
    EXPECT_EQ(ThreadOfObject(again->findChild<QLineEdit*>("edit")), t);
    EXPECT_EQ(InstanceThread("HousekeepProbe"), t) << "the open copy lost its single-instance entry";
    EXPECT_TRUE(Post(1090, t));
    EXPECT_TRUE(WaitFor([&] { return rec->events.size() == 1; }));
    ASSERT_EQ(rec->events.size(), 1u);
    EXPECT_EQ(rec->events[0], std::make_pair(1090, t));

    again->close();
    EXPECT_TRUE(WaitFor([&] { return !IsThreadLive(t); }));
    // The end hook fires only once, when the last window on t closes, and the single-instance name
    // is then freed.
    EXPECT_EQ(ended, std::vector<int>{t}) << "the end hooks run once, when the last window goes";
    EXPECT_EQ(InstanceThread("HousekeepProbe"), 0);

    // A form stacked inside the own window goes with it and keeps nothing
    // alive: the thread has ended when the own window's destruction is seen.
    ended.clear();
    ProbeWindow* list = nullptr;
    int t2 = StartProbe("BrowseDeleted", std::make_shared<ProbeRecord>(), false, &list);
    ASSERT_TRUE(list);
    QPointer<QWidget> form;
    {
        ProcedureThreadScope scope(t2);
        auto* f = new ProbeWindow("UpdateInside", std::make_shared<ProbeRecord>());
        f->Call();
        form = f->Window();
    }
    ASSERT_EQ(form->parentWidget(), list->Window());
    bool liveWhenGone = true;
    // destroyed is emitted while the list window is being destroyed. By then the thread must
    // already count as ended, even though the form inside it was live until that delete.
    QObject::connect(list->Window(), &QObject::destroyed, [&] { liveWhenGone = IsThreadLive(t2); });
    delete list->Window();
    EXPECT_FALSE(form);
    EXPECT_FALSE(liveWhenGone) << "a dialog inside the own window kept its thread";
    EXPECT_FALSE(IsThreadLive(t2));
    EXPECT_EQ(ended, std::vector<int>{t2});
    RemoveThreadEndHook(hook);
}

// View mode makes the entry read-only, disables the check box and hides and disables OK. It
// renames Cancel to "Cl&ose" and leaves other buttons enabled.
TEST_F(ProcedureThreadTest, ViewModeMakesTheFormReadOnly) {
    auto rec = std::make_shared<ProbeRecord>();
    ProbeWindow* w = nullptr;
    Start("ViewProbe", [&] {
        w = new ProbeWindow("UpdateView", rec);
        w->SetViewMode(true);
        w->Open();
    });
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->ui.edit->isReadOnly());
    EXPECT_FALSE(w->ui.check->isEnabled());
    EXPECT_TRUE(w->ui.ok->isHidden());
    EXPECT_FALSE(w->ui.ok->isEnabled());
    EXPECT_EQ(w->ui.cancel->text(), "Cl&ose");
    EXPECT_TRUE(w->ui.button->isEnabled()) << "buttons other than OK stay usable";

    // A leading "Edit" in the title becomes "View". A title without it, like "Birthday", becomes
    // just "View".
    EXPECT_EQ(WindowManager::ViewTitle("Edit Task"), "View Task");
    EXPECT_EQ(WindowManager::ViewTitle("Edit Script Action"), "View Script Action");
    EXPECT_EQ(WindowManager::ViewTitle("Birthday"), "View");
}

TEST_F(ProcedureThreadTest, TimerAndChangedEntriesReachTheirHooks) {
    // TakeTimer counts ticks and stops the timer with SetTimer(0) on the third. The 50 ms pump
    // afterwards checks that no fourth tick arrives.
    struct TimerWindow : ProbeWindow {
        using ProbeWindow::ProbeWindow;
        int ticks = 0;
        void TakeTimer() override {
            if (++ticks == 3) SetTimer(0);
        }
    };
    auto rec = std::make_shared<ProbeRecord>();
    TimerWindow* w = nullptr;
    Start("TimerProbe", [&] {
        w = new TimerWindow("TimerProbe", rec);
        w->Open();
        w->SetTimer(1);
    });
    ASSERT_TRUE(w);
    EXPECT_TRUE(WaitFor([&] { return w->ticks == 3; }));
    test::Pump(50);
    EXPECT_EQ(w->ticks, 3);

    // An entry is accepted when it was changed or Enter was pressed in it.
    emit w->ui.edit->editingFinished();
    EXPECT_TRUE(rec->accepted.empty());
    w->ui.edit->setModified(true);
    emit w->ui.edit->editingFinished();
    emit w->ui.edit->returnPressed();
    EXPECT_EQ(rec->accepted, (std::vector<std::string>{"edit", "edit"}));
}

TEST_F(ProcedureThreadTest, ToolbarButtonsReachTakeAcceptedWithTheirCommand) {
    // A bare WindowManager with a toolbar. AddButton returns the button's QAction, and CommandOf
    // maps the triggered control back to its command number.
    struct FrameProbe : WindowManager {
        FrameProbe() : WindowManager("Main") {
            SetRestorePosition(false);
            SetSavePosition(false);
        }
        std::vector<int> commands;
        QAction* wizard = nullptr;
        QWidget* MakeWindow() override {
            auto* w = new QWidget;
            auto* bar = new QToolBar(w);
            (new QVBoxLayout(w))->addWidget(bar);
            Toolbar tb(bar);
            // Given the text and an icon file, the button shows the text as its tooltip. -84 is
            // added disabled and is not triggered.
            wizard = tb.AddButton(-73, "Program Wizard", "prgwiz16.ico");
            tb.AddSeparator();
            tb.AddButton(-84, "Stop");
            tb.SetEnabled(-84, false);
            return w;
        }
        void TakeAccepted(QObject* c) override { commands.push_back(CommandOf(c)); }
    };
    FrameProbe* f = nullptr;
    Start("Main", [&] {
        f = new FrameProbe;
        f->Open();
    });
    ASSERT_TRUE(f);
    EXPECT_EQ(f->wizard->toolTip(), "Program Wizard");
    // Triggering the action must produce exactly one TakeAccepted, carrying the command -73.
    f->wizard->trigger();
    EXPECT_EQ(f->commands, std::vector<int>{-73});
}

}  // namespace
}  // namespace kr
