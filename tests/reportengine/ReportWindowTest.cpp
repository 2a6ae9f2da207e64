// Reports through their windows, read back from PDF with pdftotext: a
// three-page report with a group break printed, the preview's page stepping
// and its Print with collated copies, copies without collation, and a run
// cancelled without a partial preview showing nothing; a report printed as it
// runs equals its printed preview, and a cancelled print leaves no file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QRadioButton>
#include <QTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QWidget>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "../ui/UiTestSupport.h"
#include "DialogHand.h"
#include "ReportFixture.h"
#include "platform/runtime/Services.h"
#include "platform/ui/PrintSetup.h"
#include "platform/ui/ProcedureThread.h"
#include "platform/ui/ReportPreview.h"
#include "platform/ui/Requests.h"
#include "platform/ui/report/ReportWriter.h"

namespace kr {
namespace {

using test::WindowTitled;

// The text of each page of a PDF file, through pdftotext.
std::vector<std::string> PdfPages(const std::string& file) {
    // Runs pdftotext with layout kept and its output sent to stdout ("-"), waiting up to 30
    // seconds; if the tool is missing or fails, the output is empty and no pages come back.
    QProcess p;
    p.start("pdftotext", {"-layout", QString::fromStdString(file), "-"});
    p.waitForFinished(30000);
    std::string all = p.readAllStandardOutput().toStdString();
    std::vector<std::string> pages;
    size_t start = 0, ff;
    // Only text ended by a form feed becomes a page, so anything after the last form feed is
    // dropped rather than counted as an extra empty page.
    while ((ff = all.find('\f', start)) != std::string::npos) {
        pages.push_back(all.substr(start, ff - start));
        start = ff + 1;
    }
    return pages;
}

// True when part occurs anywhere in text; used for loose checks on pdftotext output whose spacing
// follows the layout.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
// The page number line of a page ("Page    2": the picture keeps blanks
// for the digits a small number does not use).
bool HasPageNumber(const std::string& text, int n) {
    // One or more blanks, then the number, then a word boundary: for n = 2 this matches "Page
    // 2" but not "Page 21", so page 2 cannot pass on page 21's text.
    return std::regex_search(text, std::regex("Page +" + std::to_string(n) + "\\b"));
}

// Fixture shared by every report test; members are destroyed in reverse order, so scope_ removes
// the scripted responder before responder_ itself goes, and the temporary folder holding output
// files goes last.
class ReportWindowTest : public ::testing::Test {
protected:
    // Closing every window after each test keeps a preview or progress window from one test being
    // found by title in the next.
    void TearDown() override { test::CloseAllWindows(); }
    // Builds a job that reads rows from r through a reference capture, so r must outlive the run;
    // the output file sits in the fixture's temporary folder.
    std::shared_ptr<ReportJob> Job(test::SampleReport& r) {
        auto job = std::make_shared<ReportJob>();
        job->procedureName = "SampleReport";
        job->layout = r.layout;
        job->total = static_cast<int>(r.rows.size());
        job->read = [&r] { return r.Read(); };
        job->outputFile = folder_.path() + "/out.pdf";
        return job;
    }
    // Runs the report as a procedure started on a thread of its own.
    void Start(std::shared_ptr<ReportJob> job) {
        // The completion callback stores the run's result in response_; tests wait for it to
        // become non-zero, so a second run in one test must reset it to 0 first.
        kr::Start("SampleReport", [this, job] { RunReport(job, [this](int r) { response_ = r; }); });
    }
    test::TempFolder folder_;
    ScriptedResponder responder_;
    ScopedMessageService scope_{&responder_};
    // Zero means the run has not finished yet.
    int response_ = 0;
};

TEST_F(ReportWindowTest, PrintedReportReadsBackWithPageNumbersGroupsAndTotals) {
    test::SampleReport r(test::SampleRows());
    auto job = Job(r);
    job->batchSize = 5;
    // The single scripted answer goes to the preview question, so the report prints straight to
    // the file.
    responder_.Answer(kButtonNo);  // do not preview: print
    bool sawProgress = false;
    QTimer probe;
    // Polled every millisecond while the run goes on; once the percent label of the "Printing
    // Report" window has shown "% Completed", sawProgress stays true.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (QWidget* w = WindowTitled("Printing Report"))
            sawProgress = sawProgress || Contains(w->findChild<QLabel*>("percent")->text().toStdString(), "% Completed");
    });
    probe.start(1);
    Start(job);
    ASSERT_TRUE(test::WaitFor([&] { return response_ != 0; }, 30000));
    EXPECT_EQ(response_, kRequestCompleted);
    EXPECT_TRUE(sawProgress);
    // Only the preview question was shown: a successful print raises no other message.
    ASSERT_EQ(responder_.shown().size(), 1u);
    EXPECT_EQ(responder_.shown()[0].request.text, "Do you wish to PREVIEW this Report?");

    auto pages = PdfPages(job->outputFile);
    // The sample rows fill exactly three pages; each carries the title and its own page number.
    ASSERT_EQ(pages.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(Contains(pages[i], "Task Amounts")) << i;
        EXPECT_TRUE(HasPageNumber(pages[i], i + 1)) << pages[i];
    }
    EXPECT_TRUE(Contains(pages[0], "Category:"));
    EXPECT_TRUE(Contains(pages[0], "Errands item 1 "));
    std::string all = pages[0] + pages[1] + pages[2];
    // The group header's value may come out with any spacing or on a line of its own, so three
    // forms are accepted.
    EXPECT_TRUE(Contains(all, "Category: Work") || Contains(all, "Category:   Work") || Contains(all, "Work\n"));
    // Group totals: 40 records and 820 in each group; the grand total.
    size_t errands = all.find("Total of");
    ASSERT_NE(errands, std::string::npos);
    const std::string line = all.substr(errands, all.find('\n', errands) - errands);
    EXPECT_TRUE(Contains(line, "Errands") && Contains(line, "40") && Contains(line, "820")) << line;
    size_t grand = all.find("Grand total");
    ASSERT_NE(grand, std::string::npos);
    // The grand total covers both groups: 80 records and 1,640, twice the 820 of one group.
    const std::string gline = all.substr(grand, all.find('\n', grand) - grand);
    EXPECT_TRUE(Contains(gline, "80") && Contains(gline, "1,640")) << gline;
    // The last detail row of the Work group comes before the grand total, so the totals close the
    // report.
    EXPECT_LT(all.find("Work item 40"), grand);
}

TEST_F(ReportWindowTest, PreviewStepsThroughPagesAndPrintsCollatedCopies) {
    test::SampleReport r(test::SampleRows());
    // Two collated copies: the whole report twice, in page order each time.
    r.layout->copies = 2;
    r.layout->collate = true;
    auto job = Job(r);
    responder_.Answer(kButtonYes);  // preview
    Start(job);
    QWidget* preview = nullptr;
    ASSERT_TRUE(test::WaitFor([&] { return (preview = WindowTitled("Print Preview - Sample")) != nullptr; }, 30000));
    auto* page = preview->findChild<QLabel*>("page");
    EXPECT_EQ(page->text(), "Page 1 of 3");
    // On the first page Previous is disabled; Last jumps to page 3, where Next is disabled.
    EXPECT_FALSE(preview->findChild<QPushButton*>("previous")->isEnabled());
    preview->findChild<QPushButton*>("next")->click();
    EXPECT_EQ(page->text(), "Page 2 of 3");
    preview->findChild<QPushButton*>("last")->click();
    EXPECT_EQ(page->text(), "Page 3 of 3");
    EXPECT_FALSE(preview->findChild<QPushButton*>("next")->isEnabled());
    EXPECT_FALSE(preview->findChild<QLabel*>("image")->pixmap().isNull());
    // While the preview is open the "Generating Report" window is not found by title, and nothing
    // has been written to the output file yet.
    EXPECT_EQ(WindowTitled("Generating Report"), nullptr) << "the progress window hides under the preview";
    EXPECT_FALSE(std::filesystem::exists(job->outputFile));
    preview->findChild<QPushButton*>("print")->click();
    ASSERT_TRUE(test::WaitFor([&] { return response_ != 0; }, 30000));
    EXPECT_EQ(response_, kRequestCompleted);
    auto pages = PdfPages(job->outputFile);
    ASSERT_EQ(pages.size(), 6u);
    // Collated copies give pages 1, 2, 3, 1, 2, 3: i % 3 + 1 for i = 0 to 5.
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(HasPageNumber(pages[i], i % 3 + 1)) << i;
}

TEST_F(ReportWindowTest, CopiesWithoutCollationRepeatEachPage) {
    test::SampleReport r(test::SampleRows());
    // Drives the writer directly, without a procedure or windows, to get the rendered pages for
    // PrintReportPages.
    report::ReportWriter w(*r.layout);
    while (r.Read().kind == RecordStep::kDone) w.PrintDetail();
    // Close must come before TakePages so the final page and totals are in the taken pages.
    w.Close();
    report::RenderedReport pages = w.TakePages();
    // copies is set with collation left off, so each page is repeated before the next.
    pages.copies = 2;
    const std::string file = folder_.path() + "/copies.pdf";
    ASSERT_TRUE(PrintReportPages(pages, file));
    auto text = PdfPages(file);
    ASSERT_EQ(text.size(), 6u);
    // Uncollated copies give pages 1, 1, 2, 2, 3, 3: i / 2 + 1 for i = 0 to 5.
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(HasPageNumber(text[i], i / 2 + 1)) << i;
    EXPECT_TRUE(responder_.shown().empty());
    // A file that cannot be written is reported, not passed over.
    EXPECT_FALSE(PrintReportPages(pages, folder_.path() + "/missing/folder/x.pdf"));
    ASSERT_EQ(responder_.shown().size(), 1u);
    EXPECT_EQ(responder_.shown()[0].request.title, "Print");
}

// A PDF file a print makes holds the report's rows: the owner's alone under
// any umask, as an export is; a file printed over keeps the mode it had.
TEST_F(ReportWindowTest, APrintToANewPdfFileIsOwnerOnly) {
    test::SampleReport r(test::SampleRows());
    report::ReportWriter w(*r.layout);
    while (r.Read().kind == RecordStep::kDone) w.PrintDetail();
    w.Close();
    const report::RenderedReport pages = w.TakePages();
    namespace fs = std::filesystem;
    const std::string made = folder_.path() + "/made.pdf";
    const std::string kept = folder_.path() + "/kept.pdf";
    // The kept file exists beforehand with mode 0644, so the print writes over an existing file.
    std::ofstream(kept) << "old";
    fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
    // The old umask is restored right after the two prints and before any ASSERT, so a failing
    // assertion cannot leave this process with the changed umask.
    const mode_t umask = ::umask(022);
    const bool printedMade = PrintReportPages(pages, made);
    const bool printedKept = PrintReportPages(pages, kept);
    ::umask(umask);
    ASSERT_TRUE(printedMade);
    ASSERT_TRUE(printedKept);
    // Under umask 022 a plain create would give 0644; the new file is 0600, owner read and write
    // only.
    EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    // The file printed over keeps the 0644 it had.
    EXPECT_EQ(fs::status(kept).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    // Both files hold the full three-page report, so the old content of the kept file was
    // replaced.
    EXPECT_EQ(PdfPages(made).size(), 3u);
    EXPECT_EQ(PdfPages(kept).size(), 3u);
}

TEST_F(ReportWindowTest, CancelledWithoutPartialPreviewShowsNothing) {
    // 4000 rows make the run long enough to cancel part way through.
    test::SampleReport r(test::SampleRows(4000));
    auto job = Job(r);
    // Answers are given in the order the questions come: preview, confirm the cancel, then decline
    // the partial preview.
    responder_.Answer(kButtonYes);  // preview
    responder_.Answer(kButtonYes);  // yes, cancel
    responder_.Answer(kButtonNo);   // no partial preview
    Start(job);
    QWidget* progress = nullptr;
    ASSERT_TRUE(test::WaitFor([&] { return (progress = WindowTitled("Generating Report")) != nullptr; }));
    // Waiting until more than 30 rows are read makes sure the cancel lands during the run, not
    // before it starts.
    ASSERT_TRUE(test::WaitFor([&] { return r.next > 30; }));
    progress->findChild<QPushButton*>("cancel")->click();
    ASSERT_TRUE(test::WaitFor([&] { return response_ != 0; }, 30000));
    EXPECT_EQ(response_, kRequestCancelled);
    // Fewer rows were read than exist, so the cancel stopped reading early.
    EXPECT_LT(r.next, r.rows.size());
    EXPECT_EQ(responder_.shown().size(), 3u);
    // Pump runs pending events so windows closed by the cancel are gone before the title lookup.
    test::Pump();
    EXPECT_EQ(WindowTitled("Print Preview - Sample"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(job->outputFile));
}

TEST_F(ReportWindowTest, CancelWithoutConfirmationAsksNothingAndShowsNothing) {
    test::SampleReport r(test::SampleRows(4000));
    auto job = Job(r);
    // Preview is set on the job, so no preview question is asked; with confirmCancel off, Cancel
    // stops at once and no message at all is shown.
    job->preview = true;
    job->progressTitle = "Report Progress...";
    job->confirmCancel = false;
    Start(job);
    QWidget* progress = nullptr;
    // The progress window carries the job's own title instead of "Generating Report".
    ASSERT_TRUE(test::WaitFor([&] { return (progress = WindowTitled("Report Progress...")) != nullptr; }));
    ASSERT_TRUE(test::WaitFor([&] { return r.next > 30; }));
    progress->findChild<QPushButton*>("cancel")->click();
    ASSERT_TRUE(test::WaitFor([&] { return response_ != 0; }, 30000));
    EXPECT_EQ(response_, kRequestCancelled);
    EXPECT_LT(r.next, r.rows.size());
    EXPECT_TRUE(responder_.shown().empty());
    test::Pump();
    EXPECT_EQ(WindowTitled("Print Preview - Sample"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(job->outputFile));
}

// The open descriptors of this process on a page store's file.
size_t StoreFiles() {
    // Counts entries of /proc/self/fd, so this works only on Linux.
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        // The error_code form turns a descriptor that vanishes during the scan into an empty path
        // that is not counted, instead of an exception.
        std::error_code ec;
        if (std::filesystem::read_symlink(e.path(), ec).string().find("kr-report-") != std::string::npos) ++n;
    }
    return n;
}

TEST_F(ReportWindowTest, StreamedPrintEqualsThePrintedPreviewWhoseKeptPagesGoWithIt) {
    // 300 rows in batches of 100, printed as they run with no preview.
    test::SampleReport straight(test::SampleRows(300));
    auto job = Job(straight);
    job->batchSize = 100;
    job->preview = false;
    job->outputFile = folder_.path() + "/straight.pdf";
    const size_t before = StoreFiles();
    Start(job);
    ASSERT_TRUE(test::WaitFor([&] { return response_ != 0; }, 30000));
    EXPECT_EQ(response_, kRequestCompleted);
    // Printing as the rows arrive opens no page store, so the count of store descriptors is
    // unchanged.
    EXPECT_EQ(StoreFiles(), before) << "pages printed as they come are not kept";

    test::SampleReport kept(test::SampleRows(300));
    auto previewed = Job(kept);
    previewed->batchSize = 100;
    previewed->preview = true;
    previewed->outputFile = folder_.path() + "/previewed.pdf";
    response_ = 0;
    Start(previewed);
    QWidget* preview = nullptr;
    ASSERT_TRUE(test::WaitFor([&] { return (preview = WindowTitled("Print Preview - Sample")) != nullptr; }, 30000));
    // While the preview is open exactly one store file is held for its kept pages.
    EXPECT_EQ(StoreFiles(), before + 1);
    preview->findChild<QPushButton*>("last")->click();
    preview->findChild<QPushButton*>("print")->click();
    ASSERT_TRUE(test::WaitFor([&] { return response_ != 0; }, 30000));
    EXPECT_EQ(response_, kRequestCompleted);
    // After Pump the preview has closed and its store descriptor is released.
    test::Pump();
    EXPECT_EQ(StoreFiles(), before) << "the kept pages go with the preview";

    const auto a = PdfPages(job->outputFile), b = PdfPages(previewed->outputFile);
    // Both runs give the same page texts, more than 15 pages each, with the grand total on the
    // last page.
    ASSERT_GT(a.size(), 15u);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]) << "page " << i + 1;
    EXPECT_TRUE(Contains(a.back(), "Grand total"));
}

TEST_F(ReportWindowTest, CancelWhilePrintingLeavesNoFile) {
    // Kept pages painted a slice at a time: Cancel once some are painted.
    test::SampleReport r(test::SampleRows(2500));
    auto job = Job(r);
    job->batchSize = 500;
    job->preview = true;
    Start(job);
    QWidget* preview = nullptr;
    ASSERT_TRUE(test::WaitFor([&] { return (preview = WindowTitled("Print Preview - Sample")) != nullptr; }, 60000));
    preview->findChild<QPushButton*>("print")->click();
    QWidget* printing = nullptr;
    // A percent label other than "0% Completed" shows that page painting into the file has begun.
    ASSERT_TRUE(test::WaitFor([&] {
        printing = WindowTitled("Printing Report");
        return printing && printing->findChild<QLabel*>("percent")->text() != "0% Completed";
    }, 60000));
    EXPECT_TRUE(std::filesystem::exists(job->outputFile)) << "painting has begun";
    printing->findChild<QPushButton*>("cancel")->click();
    ASSERT_TRUE(test::WaitFor([&] { return response_ != 0; }, 30000));
    test::Pump();
    EXPECT_EQ(WindowTitled("Printing Report"), nullptr);
    // Cancelling the print removes the partly written file and closes the printing window.
    EXPECT_FALSE(std::filesystem::exists(job->outputFile));

    // Printed as it runs: the file grows with the run, and Cancel removes it.
    test::SampleReport s(test::SampleRows(4000));
    auto streamed = Job(s);
    streamed->preview = false;
    // No preview question is asked because preview is off; the only scripted answer confirms the
    // cancel.
    responder_.Answer(kButtonYes);  // yes, cancel
    response_ = 0;
    Start(streamed);
    QWidget* progress = nullptr;
    ASSERT_TRUE(test::WaitFor([&] { return (progress = WindowTitled("Printing Report")) != nullptr; }));
    // After more than 200 rows the first pages are already in the file.
    ASSERT_TRUE(test::WaitFor([&] { return s.next > 200; }, 30000));
    EXPECT_TRUE(std::filesystem::exists(streamed->outputFile)) << "the first pages are out";
    progress->findChild<QPushButton*>("cancel")->click();
    ASSERT_TRUE(test::WaitFor([&] { return response_ != 0; }, 30000));
    EXPECT_EQ(response_, kRequestCancelled);
    EXPECT_LT(s.next, s.rows.size());
    // Cancelling mid-run removes the file written so far.
    EXPECT_FALSE(std::filesystem::exists(streamed->outputFile));
}

}  // namespace
}  // namespace kr

namespace kr {
namespace {

using test::Hand;

// "Page size: 595.28 x 419.53 pts (A5)" of pdfinfo, as width and height.
std::pair<double, double> PdfPageSize(const std::string& file) {
    // Runs pdfinfo on the file and reads the first "Page size" line.
    QProcess p;
    p.start("pdfinfo", {QString::fromStdString(file)});
    p.waitForFinished(30000);
    const std::string info = p.readAllStandardOutput().toStdString();
    std::smatch m;
    // Returns {0, 0} when the line is not found, so the size checks fail instead of stod throwing.
    if (!std::regex_search(info, m, std::regex("Page size: +([0-9.]+) x ([0-9.]+)"))) return {0, 0};
    return {std::stod(m[1]), std::stod(m[2])};
}

// Print setup tests: the chosen set-up and the last print file are reset before and after each
// test so no choice leaks between tests.
class PrintSetupTest : public ReportWindowTest {
protected:
    void SetUp() override {
        // The system's print service is never asked: a server that is not there.
        ::setenv("CUPS_SERVER", (folder_.path() + "/no-cups.sock").c_str(), 1);
        SetPrintSetup(std::nullopt);
        SetLastPrintFile("");
    }
    void TearDown() override {
        SetPrintSetup(std::nullopt);
        SetLastPrintFile("");
        // The base TearDown runs last so windows are closed after the set-up state is cleared.
        ReportWindowTest::TearDown();
    }
    // Prints the sample report without the preview question.
    int Print(test::SampleReport& r) {
        // With outputFile cleared, the file name comes from the print path, which these tests
        // answer through the "printFile" file dialog.
        auto job = Job(r);
        job->outputFile.clear();
        job->preview = false;
        response_ = 0;
        Start(job);
        EXPECT_TRUE(test::WaitFor([&] { return response_ != 0; }, 30000));
        // Returns 0 if the run did not finish within 30 seconds.
        return response_;
    }
};

TEST_F(PrintSetupTest, APdfFileOnTheChosenPaperAskedForAtEachPrintAndNeverReplacedSilently) {
    // With no queue the set-up offers the file alone; A5 landscape.
    QStringList printers;
    // Each Hand step returns false until its window is visible; this one lists the printer
    // entries, picks the first paper starting with "A5", sets landscape and presses OK.
    Hand setup({[&] {
        auto* d = test::VisibleWindow<QDialog>("PrintSetup");
        if (!d) return false;
        auto* printer = d->findChild<QComboBox*>("printer");
        for (int i = 0; i < printer->count(); ++i) printers << printer->itemText(i);
        auto* paper = d->findChild<QComboBox*>("paper");
        paper->setCurrentIndex(paper->findText("A5", Qt::MatchStartsWith));
        d->findChild<QRadioButton*>("landscape")->setChecked(true);
        d->findChild<QPushButton*>("ok")->click();
        return true;
    }});
    ASSERT_TRUE(PrintSetupDialog(nullptr));
    // With no reachable print service, the only printer entry is the print-to-file text.
    EXPECT_EQ(printers, QStringList{kPrintToFileText});
    ASSERT_TRUE(ChosenPrintSetup() && ChosenPrintSetup()->toFile);

    test::SampleReport r(test::SampleRows());
    const std::string first = folder_.path() + "/first.pdf";
    QString offered;
    {
        Hand name({[&] {
            auto* d = test::VisibleWindow<QFileDialog>("printFile");
            if (!d) return false;
            // Records the name the dialog offers before entering the test's own file name.
            offered = d->selectedFiles().value(0);
            test::EnterFileName(d, QString::fromStdString(first));
            static_cast<QDialog*>(d)->accept();
            return true;
        }});
        EXPECT_EQ(Print(r), kRequestCompleted);
        EXPECT_TRUE(name.done());
    }
    // The first print offers "Report.pdf" as its default name.
    EXPECT_TRUE(offered.endsWith("/Report.pdf")) << offered.toStdString();
    const auto [w, h] = PdfPageSize(first);
    // A5 is about 419.5 by 595.3 points; landscape puts the longer side across, giving width 595.3
    // and height 419.5.
    EXPECT_NEAR(w, 595.3, 1) << "A5, landscape";
    EXPECT_NEAR(h, 419.5, 1);
    // Laid out on the shorter page: more pages than the three of letter.
    EXPECT_GT(PdfPages(first).size(), 3u);
    // The file just printed becomes the last print file, offered at the next print.
    EXPECT_EQ(LastPrintFile(), first);

    // The next print starts from that file; replacing it is asked, and No
    // leaves it as it was.
    const auto before = std::filesystem::last_write_time(first);
    bool asked = false;
    {
        Hand name({[&] {
                       auto* d = test::VisibleWindow<QFileDialog>("printFile");
                       if (!d) return false;
                       offered = d->selectedFiles().value(0);
                       // The accept is queued on the event loop so it runs after this step has
                       // returned, with the dialog still holding the offered file.
                       QTimer::singleShot(0, d, [d] { static_cast<QDialog*>(d)->accept(); });
                       return true;
                   },
                   [&] {
                       // The replace question for the existing file is answered No.
                       auto* box = test::VisibleWindow<QMessageBox>();
                       if (!box) return false;
                       asked = box->text().contains("already exists");
                       box->button(QMessageBox::No)->click();
                       return true;
                   },
                   [&] {
                       // The file dialog comes back after No; rejecting it cancels the print.
                       auto* d = test::VisibleWindow<QFileDialog>("printFile");
                       if (!d) return false;
                       d->reject();
                       return true;
                   }});
        EXPECT_EQ(Print(r), kRequestCancelled);
        EXPECT_TRUE(name.done());
    }
    EXPECT_EQ(offered.toStdString(), first);
    EXPECT_TRUE(asked);
    // The file's write time is unchanged, so answering No left it untouched.
    EXPECT_EQ(std::filesystem::last_write_time(first), before);
    EXPECT_TRUE(responder_.shown().empty()) << "no failure is reported for a print the user stopped";

    // Another name: a second file.
    const std::string second = folder_.path() + "/second.pdf";
    {
        // A new name is entered, so no replace question is asked.
        Hand name({[&] {
            auto* d = test::VisibleWindow<QFileDialog>("printFile");
            if (!d) return false;
            test::EnterFileName(d, QString::fromStdString(second));
            static_cast<QDialog*>(d)->accept();
            return true;
        }});
        EXPECT_EQ(Print(r), kRequestCompleted);
    }
    EXPECT_TRUE(std::filesystem::exists(second));
    EXPECT_EQ(LastPrintFile(), second);
}

TEST_F(PrintSetupTest, ThePreviewShowsTheChosenPaper) {
    PrintSetupChoice c;
    c.toFile = true;
    // The chosen set-up is set directly, without the dialog: print to file, A5 landscape.
    c.paper = QPageSize(QPageSize::A5);
    c.orientation = QPageLayout::Landscape;
    SetPrintSetup(c);
    test::SampleReport r(test::SampleRows());
    auto job = Job(r);
    job->preview = true;
    Start(job);
    QWidget* preview = nullptr;
    ASSERT_TRUE(test::WaitFor([&] { return (preview = WindowTitled("Print Preview - Sample")) != nullptr; }, 30000));
    // A5 across at 96 dots an inch, on as many pages as the printed file.
    const QPixmap image = preview->findChild<QLabel*>("image")->pixmap();
    // At 96 dots an inch A5 landscape is 210 mm across (about 8.27 in, 794 px) by 148 mm (about
    // 5.83 in, 559 px).
    EXPECT_NEAR(image.width(), 794, 2);
    EXPECT_NEAR(image.height(), 559, 2);
    // The smaller page needs more than the three pages of the default paper.
    EXPECT_NE(preview->findChild<QLabel*>("page")->text(), "Page 1 of 3");
    // Closing the preview ends the run, so response_ is set and the wait ends.
    preview->findChild<QPushButton*>("close")->click();
    ASSERT_TRUE(test::WaitFor([&] { return response_ != 0; }, 30000));
}

TEST_F(PrintSetupTest, WithoutAChoiceOrADefaultPrinterTheWarningComesFirst) {
    test::SampleReport r(test::SampleRows());
    // With no chosen set-up and no default printer the warning comes first; answering No cancels
    // the print.
    responder_.Answer(kButtonNo);
    EXPECT_EQ(Print(r), kRequestCancelled);
    ASSERT_EQ(responder_.shown().size(), 1u);
    EXPECT_EQ(responder_.shown()[0].request.title, "WARNING!");
    // Exactly one message was shown: the warning naming the missing default printer.
    EXPECT_NE(responder_.shown()[0].request.text.find("No DEFAULT Printer"), std::string::npos);
}

// No queue and no Print Setup yet: after the warning the list prints to a
// PDF file, the one printer there is, as Print Setup would offer it.
TEST_F(PrintSetupTest, WithNoQueueAtAllThePrintGoesToAPdfFileAfterTheWarning) {
    // Only meaningful when the system lists no print queue at all.
    if (!NoPrintQueue()) GTEST_SKIP() << "the system lists a print queue";
    ASSERT_FALSE(ChosenPrintSetup());
    test::SampleReport r(test::SampleRows());
    const std::string file = folder_.path() + "/list.pdf";
    // Yes to the warning goes on to the file dialog, which names the PDF to print to.
    responder_.Answer(kButtonYes);
    {
        Hand name({[&] {
            auto* d = test::VisibleWindow<QFileDialog>("printFile");
            if (!d) return false;
            test::EnterFileName(d, QString::fromStdString(file));
            static_cast<QDialog*>(d)->accept();
            return true;
        }});
        EXPECT_EQ(Print(r), kRequestCompleted);
        EXPECT_TRUE(name.done());
    }
    ASSERT_EQ(responder_.shown().size(), 1u);
    EXPECT_EQ(responder_.shown()[0].request.title, "WARNING!");
    // After the single warning, the list was printed to the named PDF file, which holds at least
    // one page.
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(PdfPages(file).empty());
}

}  // namespace
}  // namespace kr
