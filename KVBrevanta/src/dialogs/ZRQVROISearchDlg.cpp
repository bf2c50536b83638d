#include "ZRQVROISearchDlg.h"

#include "ui_ZRQVROISearchDlg.h"

#include <QEvent>
#include <QMessageBox>
#include <QtDebug>

#include <algorithm>
#include <iterator>
#include <optional>

#include "KVMessageTitles.h"
#include "KVSharedConstants.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVComboRows.h"
#include "ZRQVDeviceGuard.h"
#include "ZRQVPixelLimits.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVWaitCursor.h"

namespace {

constexpr int kDetectorPixels = 1024;
constexpr int kEdgePixels = 20;       // a range this close to an end of the line gets that end
constexpr int kSmallestWindow = 100;  // fewer pixels do not hold a usable peak
constexpr int kNarrowRangePixels = 60;
constexpr int kMarginPixels = 20;

// The lower index of the first pair of neighbouring table entries that encloses value (ends
// included), so a value equal to an entry belongs to the pair below it.
std::optional<int> locateInTable(const ZRQV_SensorCalibrationTable& table, double value) {
    const int entries = static_cast<int>(std::size(table.values));
    for (int k = 1; k < entries; ++k) {
        if ((value - table.values[k]) * (value - table.values[k - 1]) <= 0.0) {
            return k - 1;
        }
    }
    return std::nullopt;
}

struct RoiWindow {
    int start = 0;
    int count = 0;
};

// The window for the needed pixels lowPixel .. highPixel under the limit (at least the needed
// count). A narrow range gets a window of the smallest size centred on it, a wider one a margin
// on both sides as far as the limit allows; a range at an end of the line keeps that end.
RoiWindow recommendWindow(int lowPixel, int highPixel, int limit) {
    const int needed = highPixel - lowPixel;
    RoiWindow window;
    if (lowPixel < kEdgePixels) {
        window.start = 0;
        window.count = std::min(limit, std::max(kSmallestWindow, highPixel + kEdgePixels));
    } else if (kDetectorPixels - highPixel < kEdgePixels) {
        const int count = std::max(kSmallestWindow, kDetectorPixels + kEdgePixels - lowPixel);
        window.start = kDetectorPixels - count;
        window.count = std::min(limit, count);
    } else if (needed < kNarrowRangePixels) {
        window.count = kSmallestWindow;
        window.start = lowPixel - (kSmallestWindow - needed) / 2;
        // Centring may push a window near an end off the line: keep it on the detector.
        window.start = std::clamp(window.start, 0, kDetectorPixels - window.count);
    } else {
        const int margin = std::min((limit - needed) / 2, kMarginPixels);
        window.start = lowPixel - margin;
        window.count = std::min(limit, needed + 2 * margin);
    }
    return window;
}

}  // namespace

ZRQVROISearchDlg::ZRQVROISearchDlg(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::ZRQVROISearchDlgClass>()) {
    ui->setupUi(this);
    ui->m_pCbxXSub->addItem(QObject::tr("高分辨率模式（不抽样）"));
    ui->m_pCbxXSub->addItem(QObject::tr("高速模式（1/2）"));
    fillSamplingIntervalCombo(ui->m_pCbxSamplingInterval);
    connect(ZRQVGlobalSignalSender::instance(), &ZRQVGlobalSignalSender::deviceChanged, this,
            &ZRQVROISearchDlg::onShowDeviceConfig);
    connect(ui->m_pBtnSearchROI, &QPushButton::clicked, this, &ZRQVROISearchDlg::onSearch);
}

void ZRQVROISearchDlg::fillSamplingIntervalCombo(QComboBox* combo) {
    for (const auto& [code, microseconds] : ZRQV_SAMPLING_INTERVAL_US) {
        combo->addItem(formatSamplePeriod(microseconds), code);
    }
}

void ZRQVROISearchDlg::onShowDeviceConfig() {
    const ZRQV_DeviceConfig config =
        sdkInstance()->GetDeviceConfig(currentDevice()->currentDeviceId);
    const int model = static_cast<int>(config.cmosModel);
    refreshSubSamplingRows(ui->m_pCbxXSub, model);
    refreshSamplingIntervalRows(ui->m_pCbxSamplingInterval, model);
}

void ZRQVROISearchDlg::showWarning(const QString& text) {
    qWarning().noquote() << text;
    QMessageBox::warning(this, KVMessageTitles::warning(), text, QMessageBox::Ok);
}

void ZRQVROISearchDlg::onSearch() {
    const double rangeStart = ui->m_pDsbxRangeStart->value();
    const double rangeEnd = ui->m_pDsbxRangeEnd->value();
    if (rangeStart >= rangeEnd) {
        showWarning(tr("量程起点应小于终点"));
        return;
    }

    const int id =
        ZRQVDeviceGuard::connectedDevice([this](const QString& text) { showWarning(text); });
    if (id == -1) {
        return;
    }
    ZRQVProtocolImpl* sdk = sdkInstance();

    const ZRQV_DeviceConfig config = sdk->GetDeviceConfig(id);
    ZRQV_SensorCalibrationTable table{};
    ZRQV_ERRCODE downloaded = ZRQV_SUCCESS;
    {
        // Eight exchanges with the controller: show that the program is busy meanwhile.
        const ZRQVWaitCursor busy;
        downloaded = sdk->DownloadCalibrationTable(id, config.installMode, &table);
    }
    if (downloaded != ZRQV_SUCCESS) {
        showWarning(tr("标定曲线下载失败"));
        return;
    }

    const std::optional<int> startIndex = locateInTable(table, rangeStart);
    const std::optional<int> endIndex = locateInTable(table, rangeEnd);
    if (!startIndex) {
        showWarning(tr("量程起点未找到对应像素，请确认起点是否过小"));
        return;
    }
    if (!endIndex) {
        showWarning(tr("量程终点未找到对应像素，请确认终点是否过大"));
        return;
    }

    // A controller's table falls with the pixel (the far end of the range at pixel 0), so the
    // range end lies at the lower pixel; a table that rises gets the same window the other way
    // round.
    const int startPixel = 2 * *startIndex;
    const int endPixel = 2 * *endIndex;
    const int lowPixel = std::min(startPixel, endPixel);
    const int highPixel = std::max(startPixel, endPixel);
    const int needed = highPixel - lowPixel;

    int intervalCode = 0;
    comboCurrentDataToInt(&intervalCode, ui->m_pCbxSamplingInterval);
    const int limit = restrictPixelNum(static_cast<int>(config.cmosModel), intervalCode,
                                       ui->m_pCbxXSub->currentIndex());
    if (limit < needed) {
        showWarning(
            tr("当前量程所需像素数目为:%1,当前采样间隔及像素抽样模式下最大像素为:%2，不满足条件")
                .arg(needed)
                .arg(limit));
        return;
    }

    const RoiWindow window = recommendWindow(lowPixel, highPixel, limit);
    const QString text =
        tr("推荐像素截取参数为,起始像素: %1，像素数目: %2").arg(window.start).arg(window.count);
    qInfo().noquote() << text;
    QMessageBox::information(this, KVMessageTitles::information(), text, QMessageBox::Ok);
}

void ZRQVROISearchDlg::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        ui->m_pCbxXSub->setItemText(0, QObject::tr("高分辨率模式（不抽样）"));
        ui->m_pCbxXSub->setItemText(1, QObject::tr("高速模式（1/2）"));
    }
    QDialog::changeEvent(event);
}

ZRQVROISearchDlg::~ZRQVROISearchDlg() = default;
