// Bringing controllers onto the screen: the local UDP port, the device search (broadcast or an
// address list), the eight device panels, the device group with the current device, and the
// 200 ms check that turns a lost heartbeat into a disconnected panel.
//
// The SDK calls here wait for their replies on the GUI thread (a search holds it for a second
// per round); a busy cursor shows the operator that the program is working meanwhile.

#include <QAbstractItemView>
#include <QComboBox>
#include <QIcon>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QToolButton>

#include <algorithm>
#include <array>

#include "FileLogger.h"
#include "KVDataFileRecordWidget.h"
#include "KVMessageSink.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVCommSelectDlg.h"
#include "ZRQVDeviceWidget.h"
#include "ZRQVFrameSampleThrd.h"
#include "ZRQVMainWindow.h"
#include "ZRQVMathDeviceSelectDlg.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVSearchModeDlg.h"
#include "ZRQVSingleDataSampleThrd.h"
#include "ZRQVWaitCursor.h"
#include "ui_ZRQVMainWindow.h"

namespace {

constexpr int kMaxDevices = 8;

ZRQV_IPAddr toIPAddr(quint32 address) {
    ZRQV_IPAddr result{};
    for (int i = 0; i < 4; ++i) {
        result.octets[i] = static_cast<std::uint8_t>((address >> (8 * i)) & 0xFF);
    }
    return result;
}

}  // namespace

quint32 ZRQVMainWindow::parseDeviceAddress(const QString& text) {
    static const QRegularExpression octetPattern(QStringLiteral("^[0-9]{1,3}$"));
    const QStringList parts = text.trimmed().split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() != 4) {
        return 0;
    }
    quint32 address = 0;
    for (int i = 0; i < 4; ++i) {
        // A part that is no decimal octet would otherwise wrap or read as 0 and send the
        // search to an address nobody typed.
        if (!octetPattern.match(parts[i]).hasMatch()) {
            return 0;
        }
        const int octet = parts[i].toInt();
        if (octet > 255) {
            return 0;
        }
        address |= static_cast<quint32>(octet) << (8 * i);
    }
    return address;
}

QString ZRQVMainWindow::deviceDisplayName(int deviceId) const {
    const auto panel = deviceWidgetById.constFind(deviceId);
    if (panel != deviceWidgetById.constEnd() && *panel) {
        return (*panel)->stateButton()->text();
    }
    return QString::number(deviceId);
}

// ---- Port and search ----------------------------------------------------------------------

void ZRQVMainWindow::onCommSelectDlgAccepted() {
    if (!openEthernetPort()) {
        return;
    }
    onRefreshDevice();
}

bool ZRQVMainWindow::openEthernetPort() {
    ZRQVProtocolImpl* sdk = sdkInstance();
    const int port = commSelectDialog->ethernetPort();
    if (sdk->isPortOpen() && port == sdk->GetEthernetPort()) {
        return true;
    }
    ZRQVWaitCursor busy;
    if (sdk->isPortOpen()) {
        // The threads call the SDK; the port goes only once they have left it. The recovery's
        // check stops after its SDK call and no new one starts until the port is open again.
        stopAcquisition(ZRQVAcquisitionSession::StopCause::PortChanged);
        if (acquisition->framesRunning()) {
            onSwitchFrameSampleState();
        }
        acquisition->waitForThreads(kThreadStopWaitMs);
        const int previousPort = sdk->GetEthernetPort();
        sdk->CloseConnectionPort();
        // Closing the port ends every link: the panels and the device group follow.
        bool disconnected = false;
        for (ZRQVDeviceWidget* panel : qAsConst(deviceWidgets)) {
            if (panel->isDeviceConnected()) {
                panel->onChangeWidgetState(false);
                disconnected = true;
            }
        }
        if (disconnected) {
            emit sendLog(tr("本地端口%1已关闭，所有设备已断开连接").arg(previousPort));
        }
        acquisition->pollLinks();
    }
    if (sdk->OpenConnectionEthernet(port) != ZRQV_SUCCESS) {
        showWarning(tr("端口%1打开失败，请检查端口").arg(port));
        return false;
    }
    // Checks of restarted controllers were refused while the port changed.
    acquisition->allowRecovery();
    return true;
}

void ZRQVMainWindow::onRefreshDevice() {
    ZRQVProtocolImpl* sdk = sdkInstance();
    // The address-list search lets events through once, which could start a second search.
    if (!sdk->isPortOpen() || searchingDevices) {
        return;
    }
    stopAcquisition(ZRQVAcquisitionSession::StopCause::Search);
    searchingDevices = true;
    ZRQVWaitCursor busy;

    ZRQVSearchModeDlg* searchMode = commSelectDialog->searchModeDlg();
    sdk->BindLocalAddress(toIPAddr(parseDeviceAddress(searchMode->localBindAddress())));

    QVector<int> ids;
    if (searchMode->searchMode() != 0) {
        ids = searchDevicesByAddress();
    } else {
        std::array<int, kMaxDevices> found{};
        int count = 0;
        sdk->SearchForDevice(found.data(), kMaxDevices, &count);
        count = std::clamp(count, 0, kMaxDevices);
        ids = QVector<int>(found.begin(), found.begin() + count);
    }

    for (ZRQVDeviceWidget* panel : qAsConst(deviceWidgets)) {
        panel->hide();
    }
    deviceWidgetById.clear();
    const int shown = std::min(static_cast<int>(ids.size()), kMaxDevices);
    int widest = 0;
    for (int i = 0; i < shown; ++i) {
        ZRQVDeviceWidget* panel = deviceWidgets[i];
        const int id = ids[i];
        deviceWidgetById.insert(id, panel);
        panel->setDeviceID(id);
        panel->show();
        const bool connected = sdk->isConnected(id);
        panel->setConnectedLook(connected);
        panel->stateButton()->setChecked(connected);
        panel->stateButton()->setEnabled(connected);
        widest = std::max(widest, panel->sizeHint().width());
    }
    // One width for the strip: a panel named by a short id (its serial number unreadable) would
    // otherwise be narrower and shift the panels after it.
    for (int i = 0; i < shown; ++i) {
        deviceWidgets[i]->setMinimumWidth(widest);
    }
    // A controller no longer found leaves the strip, and with it the linked ones.
    updateListedControllers();
    searchingDevices = false;
}

QVector<int> ZRQVMainWindow::searchDevicesByAddress() {
    QStringList lines = commSelectDialog->searchModeDlg()->searchAddressLines();
    while (lines.size() > kMaxDevices) {
        lines.removeLast();
    }
    QStringList keptTexts;
    std::vector<ZRQV_IPAddr> keptAddresses;
    QVector<quint32> kept;
    for (const QString& line : qAsConst(lines)) {
        const quint32 address = parseDeviceAddress(line);
        if (address == 0 || kept.contains(address)) {
            continue;
        }
        kept.append(address);
        keptTexts.append(line);
        keptAddresses.push_back(toIPAddr(address));
    }
    if (kept.isEmpty()) {
        emit sendLog(tr("设备地址为空,请到\"通信端口设置=>搜索模式\"查看待搜索地址是否正常"));
        return {};
    }
    emit sendLog(tr("向地址%1发送搜索指令").arg(keptTexts.join(QLatin1Char(','))));
    // The line shows before the search holds the window for a second per address.
    QCoreApplication::processEvents();

    std::vector<int> found(keptAddresses.size(), 0);
    sdkInstance()->QueryIDFromDevice(keptAddresses.data(), static_cast<int>(keptAddresses.size()),
                                     found.data());
    QVector<int> ids;
    for (const int id : found) {
        if (id != -1) {
            ids.append(id);
        }
    }
    return ids;
}

// ---- Heartbeat ----------------------------------------------------------------------------

void ZRQVMainWindow::onCheckTimerOut() {
    // A link the heartbeat lost reaches the panels through the state model, which the session
    // keeps from the SDK (showLinkChange).
    ui->m_pBtnToMathWidget->setVisible(currentDevice()->deviceIds.size() >= 2);
}

// ---- Device group and current device ------------------------------------------------------

void ZRQVMainWindow::onChangeDeviceGroup(int deviceID, bool state) {
    ZRQVDeviceGroup* group = currentDevice();
    QVector<int> ids = group->deviceIds;
    if (state) {
        ids.append(deviceID);
    } else {
        ids.removeOne(deviceID);
    }
    std::sort(ids.begin(), ids.end());

    const bool anySelected =
        std::any_of(deviceWidgets.cbegin(), deviceWidgets.cend(),
                    [](ZRQVDeviceWidget* panel) { return panel->stateButton()->isChecked(); });
    if (!anySelected) {
        // Before the new list is stored: the slots reacting to the switch still see the old
        // one.
        const int lowest = ids.isEmpty() ? -1 : ids.first();
        for (ZRQVDeviceWidget* panel : qAsConst(deviceWidgets)) {
            if (panel->deviceID() == lowest) {
                panel->stateButton()->setChecked(true);
                break;
            }
        }
        // The operator's unlink, or a lost heartbeat, chooses the current controller anew.
        if (state) {
            changeCurrentDevice(lowest, ZRQVAcquisitionSession::StopCause::CurrentChanged, lowest);
        } else {
            changeCurrentDevice(lowest, ZRQVAcquisitionSession::StopCause::Unlinked, deviceID);
        }
    }

    group->names.clear();
    ui->m_pCbxDeviceGroup->clear();
    for (const int id : qAsConst(ids)) {
        const auto panel = deviceWidgetById.constFind(id);
        if (panel == deviceWidgetById.constEnd()) {
            continue;
        }
        const QString name = (*panel)->stateButton()->text();
        group->names.push_back(DeviceName{id, name});
        ui->m_pCbxDeviceGroup->addItem(QIcon(), name, id);
        ui->m_pCbxDeviceGroup->setItemData(ui->m_pCbxDeviceGroup->count() - 1, name,
                                           Qt::ToolTipRole);
    }
    // The box is narrower than a serial number; its list shows the names whole.
    QAbstractItemView* list = ui->m_pCbxDeviceGroup->view();
    list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() + 20);
    group->deviceIds = ids;
    // The link the panel just changed, read from the SDK: the views follow the model at once.
    acquisition->pollLinks();

    if (!state && ids.size() < 2 && ui->m_pStkWdGraph->currentIndex() == mathPageIndex) {
        // The MATH page keeps the device strip disabled, and its button goes with the pair: left
        // on it, the operator could neither search, connect nor leave.
        onOpenMathConfigDlg();
        emit sendLog(tr("已连接设备少于两台，已返回主界面"));
    }
}

void ZRQVMainWindow::onDeviceIDChanged(int deviceID) {
    changeCurrentDevice(deviceID, ZRQVAcquisitionSession::StopCause::CurrentChanged, deviceID);
}

void ZRQVMainWindow::changeCurrentDevice(int deviceID, ZRQVAcquisitionSession::StopCause cause,
                                         int causeDevice) {
    for (ZRQVDeviceWidget* panel : qAsConst(deviceWidgets)) {
        QToolButton* button = panel->stateButton();
        if (deviceID == -1 || panel->deviceID() != deviceID) {
            button->setChecked(false);
            continue;
        }
        button->setChecked(true);
        const QString tag = button->text() + QLatin1Char('-');
        FileLogger::instance()->setTag(tag);
        kvc::KVDataFileRecorderGroup& recorders = ui->m_recordWidgetSingle->recorders;
        if (recorders.contains(0)) {
            recorders[0].setName(tag.toLocal8Bit().toStdString());
        }
        recorders.setHeader(singleRecordHeader(deviceID).toLocal8Bit().toStdString(), 0);
    }

    // Choosing the current controller again stops the run too, as the operator's own stop.
    const bool again = deviceID == currentDevice()->currentDeviceId.load() &&
                       cause == ZRQVAcquisitionSession::StopCause::CurrentChanged;
    stopAcquisition(again ? ZRQVAcquisitionSession::StopCause::Operator : cause, causeDevice);
    if (acquisition->framesRunning()) {
        onSwitchFrameSampleState();
    }
    currentDevice()->currentDeviceId.store(deviceID);
    KVMessageSink::instance().setPrefix(QString());
    // What the device page kept belongs to the controller before: nothing shows until the new
    // one's values come, and its curve (and the statistics drawn from it) hold none of the last
    // one's points. The operator's stop of the same controller keeps them.
    if (curveValuesFrom != -1 && curveValuesFrom != deviceID) {
        clearPlotNow(ui->m_pCpltData);
    }
    showReadoutsAndReplot();
    emit ZRQVGlobalSignalSender::instance()->deviceChanged();
}
