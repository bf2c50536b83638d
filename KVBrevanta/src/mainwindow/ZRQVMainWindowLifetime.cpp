// Construction, close and destruction of the main window, the program's identity, the log pane
// and the animated slide between the device page and the measure page.

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDebug>
#include <QDialog>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTextCodec>
#include <QTextCursor>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "FileLogger.h"
#include "KVAgentInfoManager.h"
#include "KVBigNumDlg.h"
#include "KVFilePathReserve.h"
#include "KVMessageSink.h"
#include "KVPrecisionDlg.h"
#include "KVTimeAxisTicker.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVCommSelectDlg.h"
#include "ZRQVConfigDlg.h"
#include "ZRQVDataSelectionDlg.h"
#include "ZRQVFreqDataDlg.h"
#include "ZRQVGlobalSignalSender.h"
#include "ZRQVMainWindow.h"
#include "ZRQVMathDeviceSelectDlg.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVStartup.h"
#include "ZRQVUtilities.h"
#include "ZRQVWarningInfoDlg.h"
#include "qcustomplot.h"
#include "ui_ZRQVMainWindow.h"

namespace {

const QString kAppName = QStringLiteral("Brevanta");
const QString kAppVersion = QStringLiteral("0.1.0.17");
const QString kAppNotice = QStringLiteral("Copyright (C) Kelvaroth. All rights reserved.");
const QString kNoteFile = QStringLiteral("cfg/note.txt");
const QString kPublisherFile = QStringLiteral("./cfg/publisher.cfg");

// The window frame, not known before the first show: title bar and borders.
const QSize kFrameAllowance(16, 48);
// The parameter panel's width at least (the widest English page, whose size shows only once it
// is shown), and what its tab pages need beside their contents: the frames of the tab widget, the
// group box and the scroll area.
constexpr int kParameterPanelWidth = 560;
constexpr int kParameterPageFrames = 40;

// A strip that scrolls sideways only when its contents are wider than itself: as tall as its
// contents, and the scroll bar's height more while the scroll bar shows.
void fitStripHeight(QScrollArea* area) {
    const QSize content = area->widget()->minimumSizeHint();
    const bool scrolls = content.width() > area->width();
    const int height =
        content.height() + (scrolls ? area->horizontalScrollBar()->sizeHint().height() : 0);
    if (area->minimumHeight() != height || area->maximumHeight() != height) {
        area->setFixedHeight(height);
    }
}

// A size stored by an earlier run on a larger screen, or one that grew past the screen, comes
// back no larger than this screen's room, and inside it.
void keepRestoredPlaceOnScreen(QWidget* window, const QRect& available) {
    const QSize room = available.size() - kFrameAllowance;
    const QRect restored = window->geometry();
    if (window->isMaximized()) {
        // Maximised, it takes the screen's room; its normal size comes back with the state.
        if (!available.contains(restored)) {
            window->setGeometry(available);
            window->setWindowState(window->windowState() | Qt::WindowMaximized);
        }
        return;
    }
    if (available.contains(restored)) {
        return;
    }
    const QSize least = window->minimumSizeHint().expandedTo(window->minimumSize());
    if (least.width() > room.width() || least.height() > room.height()) {
        window->setGeometry(available);
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
        return;
    }
    const QSize size = restored.size().boundedTo(room);
    const int x = std::clamp(restored.x(), available.left(), available.right() + 1 - size.width());
    const int y = std::clamp(restored.y(), available.top(), available.bottom() + 1 - size.height());
    window->setGeometry(QRect(QPoint(x, y), size));
}

}  // namespace

// KVMessageSink's function outlives the window; it reaches the window only while this points
// to it.
struct ZRQVMainWindow::LogForwarder {
    std::mutex lock;
    ZRQVMainWindow* window = nullptr;

    void forward(const QString& text) {
        std::lock_guard<std::mutex> guard(lock);
        if (window) {
            emit window->sendLog(text);
        }
    }

    void forwardTagged(const QString& text, bool warning, const QString& tag) {
        std::lock_guard<std::mutex> guard(lock);
        if (window) {
            emit window->sendTaggedLog(text, warning, tag);
        }
    }
};

ZRQVMainWindow::ZRQVMainWindow()
    : QMainWindow(nullptr),
      ui(std::make_unique<Ui::ZRQVMainWindowClass>()),
      changeLanguageDlg(nullptr) {
    ui->setupUi(this);
    formSize = size();

    currentDevice();

    QSettings* settings = systemSettings();
    bool heartbeat = true;
    if (settings->contains(QStringLiteral("connection/heartbeat"))) {
        heartbeat = settings->value(QStringLiteral("connection/heartbeat"), true).toBool();
    }
    sdkInstance()->SetHeartCheckSwitch(heartbeat);

    const QString background =
        settings->value(QStringLiteral("window/background-color"), QString()).toString();
    if (!background.isEmpty()) {
        setStyleSheet(QStringLiteral("background-color:%1;").arg(background));
    }

    commSelectDialog = new ZRQVCommSelectDlg(this);
    configDlg = new ZRQVConfigDlg(this);
    dataSelectionDlg = new ZRQVDataSelectionDlg(this);
    warningInfoDlg = new ZRQVWarningInfoDlg(this);
    // The session owns and drives the sampling threads; they sit among this window's children,
    // and the session ends them before the children go.
    acquisition = std::make_unique<ZRQVAcquisitionSession>(this);
    sampleThrd = acquisition->run().dataThread();
    frameSampleThrd = acquisition->run().frameThread();
    freqDataDlg = new ZRQVFreqDataDlg(this);
    precisionDlg = new KVPrecisionDlg(this);
    bigNumDlg = new KVBigNumDlg(this);
    mathDeviceSelectDlg = new ZRQVMathDeviceSelectDlg(this);
    mathDeviceSelectDlg->setSession(acquisition.get());
    configDlg->setSession(acquisition.get());

    initLiveDataState();

    bool mathButton = false;
    if (settings->contains(QStringLiteral("connection/MathBtn"))) {
        mathButton = settings->value(QStringLiteral("connection/MathBtn"), true).toBool();
    }
    ui->m_pBtnToMathWidget->setVisible(mathButton);

    mathPlots = {ui->m_pCpltPrimeData, ui->m_pCpltMinorData, ui->m_pCpltMathData};
    ui->m_pBtnToMathWidget->setText(tr("跳转到Math界面"));
    ui->m_pBtnMathConfig->hide();
    ui->m_pStkWdGraph->setCurrentIndex(0);

    xAxisTicker = QSharedPointer<KVTimeAxisTicker>::create();
    ui->m_pCpltData->xAxis->setTicker(xAxisTicker);
    for (QCustomPlot* plot : qAsConst(mathPlots)) {
        plot->xAxis->setTicker(xAxisTicker);
    }

    initSingleSampleTable();

    logForwarder = std::make_shared<LogForwarder>();
    logForwarder->window = this;
    KVMessageSink::instance().sink = [forwarder = logForwarder](const QString& text) {
        forwarder->forward(text);
    };
    KVMessageSink::instance().taggedSink = [forwarder = logForwarder](const QString& text,
                                                                      KVMessageSink::Level level,
                                                                      const QString& tag) {
        forwarder->forwardTagged(text, level == KVMessageSink::Level::Warning, tag);
    };

    initAppIdentity();
    setWindowTitle(kvc::KVAgentInfoManager::instance().name);

    initWidgets();
    initConnections();
    // The output-data view sets the readouts' ranges, which can leave a box on a plain number:
    // after it, they show again what the state model lets them show.
    connect(ZRQVGlobalSignalSender::instance(), &ZRQVGlobalSignalSender::deviceChanged, this,
            &ZRQVMainWindow::showReadoutsAndReplot);
    connect(dataSelectionDlg, &ZRQVDataSelectionDlg::sigOutputDataTypeChanged, this,
            &ZRQVMainWindow::showReadoutsAndReplot);
    ui->widget_5->installEventFilter(this);
    ui->m_pScrollDeviceInfo->installEventFilter(this);
    ui->m_pFrmDeviceInfo->installEventFilter(this);

    initPageAnimation();

    initCurvePlots();
    initFramePlot();
    onFrameXAxisModeChanged();

    checkTimer.setInterval(200);
    checkTimer.start();

    KVFilePathReserve::instance().load();

    mathTitleLabels = std::make_unique<QVector<QLabel*>>(QVector<QLabel*>{
        ui->m_pLblRealTimeDataPrime, ui->m_pLblRealTimeDataMinor, ui->m_pLblRealTimeDataMath});
    mathTitleValueBoxes = std::make_unique<QVector<QDoubleSpinBox*>>(QVector<QDoubleSpinBox*>{
        ui->m_pSbxRealTimeDataPrime, ui->m_pSbxRealTimeDataMinor, ui->m_pSbxRealTimeDataMath});

    restoreSubWindowSources();
}

ZRQVMainWindow::~ZRQVMainWindow() {
    // The session's thread objects die with this window, and a QThread must not be destroyed
    // while its loop runs: keep waiting, however long it takes.
    while (!stopThreadsAndClosePort(kThreadStopWaitMs)) {
        qWarning() << "sampling threads still running at window destruction";
    }

    widgetStateStore.save();
    saveSubWindowSources();
    KVFilePathReserve::instance().save();

    std::fputs("MainWindow Released\n", stdout);
    std::fflush(stdout);

    detachSubWindows();

    {
        std::lock_guard<std::mutex> guard(logForwarder->lock);
        logForwarder->window = nullptr;
    }
}

bool ZRQVMainWindow::stopThreadsAndClosePort(int timeoutMs) {
    checkTimer.stop();
    // The SDK's port goes only once neither sampling thread can call it.
    if (!acquisition->stopThreads(timeoutMs)) {
        return false;
    }
    sdkInstance()->CloseConnectionPort();
    return true;
}

void ZRQVMainWindow::closeEvent(QCloseEvent* event) {
    // The port closes with the window: a run still on ends for that cause (the log file says
    // so).
    stopAcquisition(ZRQVAcquisitionSession::StopCause::PortChanged);
    if (!stopThreadsAndClosePort(kThreadStopWaitMs)) {
        qWarning() << "sampling threads still running at close; the port stays open";
    }
    event->accept();
    // The program ends with this window, so no other window may stay. The language dialog and
    // the message boxes have no parent: one left shown would keep the event loop running with
    // this window hidden, and this window's destructor, which writes its settings, would never
    // run. Hiding a dialog also ends the loop of one that runs modal; the child dialogs would
    // otherwise stay on screen until the destructor.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != this && window->isVisible()) {
            window->hide();
        }
    }
}

void ZRQVMainWindow::setVisible(bool visible) {
    // A restored size and place moved the window; so did anyone who placed it before the show.
    const bool restoredPlace =
        visible && !testAttribute(Qt::WA_WState_ExplicitShowHide) && testAttribute(Qt::WA_Moved);
    if (visible && !testAttribute(Qt::WA_WState_ExplicitShowHide)) {
        QScreen* shownOn = screen();
        if (shownOn != nullptr && !testAttribute(Qt::WA_Moved)) {
            placeForFirstShow(shownOn->availableGeometry());
        } else if (shownOn != nullptr && !isFullScreen()) {
            keepRestoredPlaceOnScreen(this, shownOn->availableGeometry());
        }
    }
    const bool firstShow = visible && !testAttribute(Qt::WA_WState_ExplicitShowHide);
    const QSize restoredSize = size();
    if (firstShow) {
        shareWidthWithParameterPanel();
    }
    QMainWindow::setVisible(visible);
    if (firstShow) {
        // Some pages learn their final sizes only once shown (fonts, filled lists): share again
        // once those are known.
        QTimer::singleShot(0, this, &ZRQVMainWindow::shareWidthWithParameterPanel);
    }
    if (restoredPlace && !isMaximized() && !isFullScreen()) {
        // Before the first show the pages' minimums are those of widgets not yet laid out (the
        // graph panel before its plots' minimum is set), a few pixels taller than once shown,
        // and the show grows the window to them: the operator's size comes back once the
        // minimum has settled, where it still allows it.
        QTimer::singleShot(0, this, [this, restoredSize] {
            if (!isMaximized() && !isFullScreen() && size() != restoredSize &&
                restoredSize.expandedTo(minimumSizeHint()) == restoredSize) {
                resize(restoredSize);
            }
        });
    }
}

void ZRQVMainWindow::placeForFirstShow(const QRect& available) {
    const QSize room = available.size() - kFrameAllowance;
    const QSize least = formSize.expandedTo(minimumSizeHint());
    if (least.width() > room.width() || least.height() > room.height()) {
        setGeometry(available);
        setWindowState(windowState() | Qt::WindowMaximized);
        return;
    }
    // What the layout would like (the parameter tabs without scrolling, taller plots), as far as
    // the screen has room for it.
    const QSize wanted = least.expandedTo(sizeHint().boundedTo(room));
    resize(wanted);
    const QSize framed = wanted + kFrameAllowance;
    move(available.x() + (available.width() - framed.width()) / 2,
         available.y() + (available.height() - framed.height()) / 2);
}

// The splitter would share the width by the panels' size hints, which the wide readouts of the
// graph panel dominate; the parameter panel starts as wide as its widest tab page asks instead,
// so that no page scrolls sideways, as far as the graph panel keeps its minimum width. The
// operator can move the splitter.
void ZRQVMainWindow::shareWidthWithParameterPanel() {
    int wanted = kParameterPanelWidth;
    // Sizes are asked before the first show: the pages get their style and font first.
    ui->widget_2->ensurePolished();
    for (const QScrollArea* area : ui->widget_2->findChildren<QScrollArea*>()) {
        if (const QWidget* page = area->widget()) {
            const int content = std::max(page->sizeHint().width(), page->minimumSizeHint().width());
            wanted = std::max(wanted, content + area->verticalScrollBar()->sizeHint().width() +
                                          kParameterPageFrames);
        }
    }
    // The splitter spans the window less the central layout's side margins.
    const QMargins margins = centralWidget()->layout()->contentsMargins();
    const int total = width() - margins.left() - margins.right() - ui->splitter->handleWidth();
    const int panel = std::max(ui->widget_2->minimumSizeHint().width(),
                               std::min(wanted, total - ui->widget_3->minimumSizeHint().width()));
    ui->splitter->setSizes({panel, total - panel});
}

bool ZRQVMainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->widget_5 && event->type() == QEvent::Resize) {
        QWidget* panel = ui->widget_5;
        const int needed = panel->heightForWidth(panel->width());
        if (needed > 0 && needed != panel->minimumHeight()) {
            panel->setMinimumHeight(needed);
        }
    } else if (watched == ui->m_pFrmDeviceInfo && event->type() == QEvent::EnabledChange) {
        // The search button stands beside the strip, not in it: it goes with the strip.
        ui->m_pBtnRefreshDevice->setEnabled(ui->m_pFrmDeviceInfo->isEnabled());
    } else if ((watched == ui->m_pScrollDeviceInfo && event->type() == QEvent::Resize) ||
               (watched == ui->m_pFrmDeviceInfo && event->type() == QEvent::LayoutRequest)) {
        fitStripHeight(ui->m_pScrollDeviceInfo);
    }
    return QMainWindow::eventFilter(watched, event);
}

void ZRQVMainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        fitReadoutTitles();
        return;
    }
    QMainWindow::changeEvent(event);
}

void ZRQVMainWindow::initAppIdentity() {
    ensureFileDir(kNoteFile);
    QFile note(kNoteFile);
    if (note.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) {
        QTextStream stream(&note);
        stream.setCodec(QTextCodec::codecForName("GB2312"));
        stream << kAppVersion;
        stream.flush();
        note.close();
    }

    kvc::KVAgentInfoManager& identity = kvc::KVAgentInfoManager::instance();
    identity.name = kAppName;
    identity.version = kAppVersion;
    identity.notice = kAppNotice;
    identity.load(kPublisherFile);
}

void ZRQVMainWindow::onOpenAboutDlg() {
    const kvc::KVAgentInfoManager& identity = kvc::KVAgentInfoManager::instance();
    const QString text =
        tr("软件版本") + QStringLiteral(": %1\n\n%2").arg(identity.version, identity.notice);
    auto* dialog = new QDialog(this);
    auto* layout = new QHBoxLayout(dialog);
    auto* label = new QLabel(text, dialog);
    label->setFont(font());
    layout->addWidget(label);
    dialog->resize(600, 100);
    dialog->setWindowTitle(windowTitle());
    dialog->show();
}

void ZRQVMainWindow::onAddLog(const QString& text) {
    qInfo() << text;
    showInLogPane(text);
}

void ZRQVMainWindow::onAddTaggedLog(const QString& text, bool warning, const QString& tag) {
    FileLogger::logTagged(warning ? QtWarningMsg : QtInfoMsg,
                          tag.isEmpty() ? FileLogger::instance()->tag() : tag, text);
    showInLogPane(text);
}

void ZRQVMainWindow::showInLogPane(const QString& text) {
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz "));
    // The device page's pane while it is the current page, else the measure page's. A page
    // about to go is not the one the operator reads: while a page change stops the run, and
    // while the slide runs (the current page is hidden then), the line goes to the pane of the
    // page coming.
    QWidget* page = ui->m_pStkWdMain->currentWidget();
    if (logPageAhead != nullptr) {
        page = logPageAhead;
    } else if (animating) {
        page = ui->m_pStkWdMain->widget(targetPage);
    }
    QPlainTextEdit* pane = page == ui->m_pStkWdSpectrumPage ? ui->m_ptxtLog : ui->m_ptxtLogMulti;
    pane->appendPlainText(stamp + text);
    pane->moveCursor(QTextCursor::End);
}

void ZRQVMainWindow::onChangeLanguage() {
    changeLanguageDlg.show();
}

void ZRQVMainWindow::onOpenCommSelectDlg() {
    commSelectDialog->show();
}

// ---- Page slide ---------------------------------------------------------------------------

void ZRQVMainWindow::initPageAnimation() {
    animating = false;
    animationDuration = 500;
    pageAnimation = new QPropertyAnimation(this, QByteArray(), this);
    connect(pageAnimation, &QPropertyAnimation::valueChanged, this,
            &ZRQVMainWindow::onAnimationValueChanged);
    connect(pageAnimation, &QPropertyAnimation::finished, this,
            &ZRQVMainWindow::onAnimationFinished);
}

void ZRQVMainWindow::slideToNextPage() {
    if (animating) {
        return;
    }
    QStackedWidget* stack = ui->m_pStkWdMain;
    startPageSlide((stack->currentIndex() + 1) % stack->count(), 0, stack->width(), 0);
}

void ZRQVMainWindow::slideToPreviousPage() {
    if (animating) {
        return;
    }
    QStackedWidget* stack = ui->m_pStkWdMain;
    startPageSlide((stack->count() + stack->currentIndex() - 1) % stack->count(), 1, 0,
                   stack->width());
}

void ZRQVMainWindow::startPageSlide(int target, int direction, int fromOffset, int toOffset) {
    animating = true;
    QStackedWidget* stack = ui->m_pStkWdMain;
    pageCount = stack->count();
    targetPage = target;
    slideDirection = direction;
    stack->currentWidget()->hide();
    pageAnimation->setStartValue(fromOffset);
    pageAnimation->setEndValue(toOffset);
    pageAnimation->setDuration(animationDuration);
    pageAnimation->start();
}

void ZRQVMainWindow::onAnimationValueChanged(const QVariant& value) {
    animationValue = value;
    update();
}

void ZRQVMainWindow::onAnimationFinished() {
    animating = false;
    ui->m_pStkWdMain->setCurrentIndex(targetPage);
}

void ZRQVMainWindow::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
    if (!animating) {
        return;
    }
    QPainter painter(this);
    const int current = ui->m_pStkWdMain->currentIndex();
    if (slideDirection == 0) {
        drawPageTail(&painter, current);
        drawPageHead(&painter, targetPage);
    } else if (slideDirection == 1) {
        drawPageTail(&painter, targetPage);
        drawPageHead(&painter, current);
    }
}

void ZRQVMainWindow::drawPageTail(QPainter* painter, int index) {
    const double x = animationValue.toDouble();
    const QRect geometry = ui->m_pStkWdMain->geometry();
    const int width = geometry.width();
    const int height = geometry.height();
    QWidget* page = ui->m_pStkWdMain->widget(index);
    QPixmap pixmap(page->size());
    page->render(&pixmap);
    painter->drawPixmap(QRectF(0, 0, x, height), pixmap, QRectF(width - x, 0, x, height));
}

void ZRQVMainWindow::drawPageHead(QPainter* painter, int index) {
    const double x = animationValue.toDouble();
    const QRect geometry = ui->m_pStkWdMain->geometry();
    const int width = geometry.width();
    const int height = geometry.height();
    QWidget* page = ui->m_pStkWdMain->widget(index);
    page->resize(width, height);
    QPixmap pixmap(page->size());
    page->render(&pixmap);
    painter->drawPixmap(QRectF(x, 0, width - x, height), pixmap, QRectF(0, 0, width - x, height));
}
