/*
 * Holds the installed message and clipboard services as atomic pointers, falling back to a console
 * printer and an in-memory clipboard when none is installed. Each Show here bumps a shared count
 * and clears the calling thread's unanswered flag before answering. ScriptedResponder answers from
 * its hook, then its queue, then the default DefaultAnswer picks, and records each request with
 * its answer under its mutex. ScopedMessageService swaps the message pointer for the life of a
 * scope.
 */
#include "platform/runtime/Services.h"

#include <atomic>
#include <cstdio>

namespace kr {

namespace {

// The lowest set button bit from Ok to Help; with buttons Yes|No (6) it gives Yes (2), and with
// none set, Ok.
int FirstButton(int buttons) {
    for (int b = 1; b <= kButtonHelp; b <<= 1)
        if (buttons & b) return b;
    return kButtonOk;
}

int DefaultAnswer(const MessageRequest& r) {
    if (!r.captions.empty()) return 1;
    // The default counts only when it is among the buttons shown: default Cancel with Yes|No
    // answers Yes.
    return r.defaultButton && (r.buttons & r.defaultButton) ? r.defaultButton : FirstButton(r.buttons);
}

// With no window layer: print the message and take the default button.
class ConsoleMessages : public MessageService {
public:
    int Show(const MessageRequest& r) override {
        CountMessageShown();
        SetLastMessageUnanswered(false);
        std::fprintf(stderr, "[%s] %s\n", r.title.c_str(), r.text.c_str());
        return DefaultAnswer(r);
    }
};

ConsoleMessages g_console;
MemoryClipboard g_memoryClipboard;
// A null pointer means no service installed; the caller keeps ownership of what it installs.
std::atomic<MessageService*> g_messages{nullptr};
std::atomic<ClipboardService*> g_clipboard{nullptr};
std::atomic<uint64_t> g_messagesShown{0};
// Per thread, so a box on one thread never changes what another reads.
thread_local bool t_lastUnanswered = false;

}  // namespace

MessageService& Messages() {
    MessageService* s = g_messages.load();
    return s ? *s : g_console;
}
void InstallMessageService(MessageService* service) { g_messages.store(service); }
bool LastMessageUnanswered() { return t_lastUnanswered; }
void SetLastMessageUnanswered(bool unanswered) { t_lastUnanswered = unanswered; }
uint64_t MessagesShown() { return g_messagesShown.load(); }
void CountMessageShown() { g_messagesShown.fetch_add(1); }

ClipboardService& Clipboard() {
    ClipboardService* s = g_clipboard.load();
    return s ? *s : g_memoryClipboard;
}
void InstallClipboardService(ClipboardService* service) { g_clipboard.store(service); }

int Message(const std::string& text, const std::string& title, MessageIcon icon, int buttons,
            int defaultButton) {
    MessageRequest r;
    r.text = text;
    r.title = title;
    r.icon = icon;
    r.buttons = buttons;
    r.defaultButton = defaultButton;
    return Messages().Show(r);
}

bool AskYesNo(const std::string& text, const std::string& title, int defaultButton) {
    // Any other answer, No or a default chosen without the user, gives false.
    return Message(text, title, MessageIcon::Question, kButtonYes | kButtonNo, defaultButton) == kButtonYes;
}

int ScriptedResponder::Show(const MessageRequest& request) {
    CountMessageShown();
    // The hook may mark the box unanswered (a test of the session's end).
    SetLastMessageUnanswered(false);
    std::optional<int> answer;
    // The hook runs before the lock is taken, so it may call Answer or AnswerFolder without
    // deadlock; a queued answer is not used up when the hook answers.
    if (onShow) answer = onShow(request);
    std::lock_guard<std::mutex> l(m_);
    if (!answer && !answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
    }
    int a = answer ? *answer : DefaultAnswer(request);
    shown_.push_back({request, a});
    return a;
}

std::optional<std::string> ScriptedResponder::ChooseFolder(const std::string& title, const std::string& start) {
    (void)start;
    std::lock_guard<std::mutex> l(m_);
    folderRequests_.push_back(title);
    // An empty queue answers as a cancelled dialog.
    if (folders_.empty()) return std::nullopt;
    auto f = folders_.front();
    folders_.pop_front();
    return f;
}

bool ScriptedResponder::sawTitle(const std::string& title) const {
    std::lock_guard<std::mutex> l(m_);
    for (const Shown& s : shown_)
        if (s.request.title == title) return true;
    return false;
}

bool ScriptedResponder::sawText(const std::string& text) const {
    std::lock_guard<std::mutex> l(m_);
    for (const Shown& s : shown_)
        if (s.request.text == text) return true;
    return false;
}

// The previous service is taken before installing, so nested guards restore in reverse order.
ScopedMessageService::ScopedMessageService(MessageService* s) : previous_(g_messages.load()) {
    InstallMessageService(s);
}
ScopedMessageService::~ScopedMessageService() { InstallMessageService(previous_); }

}  // namespace kr
