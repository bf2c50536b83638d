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
#include "ZRQVErrorCode.h"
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
    return acquisition->name(deviceId);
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
        if (acquisition->run().framesRunning()) {
            onSwitchFrameSampleState();
        }
        acquisition->waitForThreads(kThreadStopWaitMs);
        const int previousPort = sdk->GetEthernetPort();
        const bool anyLinked = !currentDevice()->deviceIds.isEmpty();
        sdk->CloseConnectionPort();
        // Closing the port ends every link: the panels, the device group and the current
        // controller follow the session's look at the SDK.
        if (anyLinked) {
            emit sendLog(tr("本地端口%1已关闭，所有设备已断开连接").arg(previousPort));
        }
        acquisition->links().portClosed();
    }
    if (sdk->OpenConnectionEthernet(port) != ZRQV_SUCCESS) {
        showWarning(tr("端口%1打开失败，请检查端口").arg(port));
        return false;
    }
    // Checks of restarted controllers were refused while the port changed.
    acquisition->watches().allowRecovery();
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

    // The session unlinks a linked controller the search no longer found, or heard answer from
    // another address; the strip then shows what it lists. What those ends mean for the views
    // comes once the search has returned (onLinksChanged).
    acquisition->setListedControllers(ids.mid(0, kMaxDevices));
    for (ZRQVDeviceWidget* panel : qAsConst(deviceWidgets)) {
        panel->hide();
    }
    const QVector<int>& listed = acquisition->listedControllers();
    int widest = 0;
    for (int i = 0; i < listed.size(); ++i) {
        ZRQVDeviceWidget* panel = deviceWidgets[i];
        const int id = listed[i];
        panel->setDevice(id, acquisition->name(id));
        panel->show();
        widest = std::max(widest, panel->sizeHint().width());
    }
    // One width for the strip: a panel named by a short id (its serial number unreadable) would
    // otherwise be narrower and shift the panels after it.
    for (int i = 0; i < listed.size(); ++i) {
        deviceWidgets[i]->setMinimumWidth(widest);
    }
    showLinks();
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

// ---- Links ---------------------------------------------------------------------------------

void ZRQVMainWindow::onCheckTimerOut() {
    // A link the heartbeat lost reaches the panels through the session, which reads the links
    // from the SDK (onLinksChanged).
    ui->m_pBtnToMathWidget->setVisible(currentDevice()->deviceIds.size() >= 2);
}

void ZRQVMainWindow::onPanelLinkClicked(int deviceID) {
    ZRQVWaitCursor busy;
    const QString name = deviceDisplayName(deviceID);
    if (states().isLinked(deviceID)) {
        // A run the link's end stops does so first, while the controller's output can still be
        // switched off, and says why.
        if (runEndsWith(deviceID)) {
            stopAcquisition(ZRQVAcquisitionSession::StopCause::Unlinked, deviceID);
        }
        const ZRQV_ERRCODE result = acquisition->unlinkController(deviceID);
        // The SDK ends the link whatever the controller answered.
        if (result != ZRQV_SUCCESS) {
            logAbout(deviceID, tr("%1断开失败：%2").arg(name, errCodeToString(result)));
        }
        return;
    }
    const ZRQV_ERRCODE result = acquisition->linkController(deviceID);
    if (result == FIRMWARE_NOT_SUPPORTED) {
        const ZRQV_VersionDetail version = sdkInstance()->GetFirmwareVersion(deviceID);
        const QString text = QStringLiteral("%1.%2.%3.%4")
                                 .arg(version.version[0])
                                 .arg(version.version[1])
                                 .arg(version.version[2])
                                 .arg(version.version[3]);
        logAbout(deviceID, tr("%1的固件版本%2不支持").arg(name, text));
    } else if (result != ZRQV_SUCCESS) {
        // A click never ends in silence: the operator learns why the controller stays off.
        logAbout(deviceID, tr("%1连接失败：%2").arg(name, errCodeToString(result)));
    }
}

bool ZRQVMainWindow::runEndsWith(int deviceId) const {
    if (!acquisition->isRunning()) {
        return false;
    }
    // The MATH page's run needs both probes (measuring in sync, probe 1's run carries probe 2's
    // values); every run stops with the current controller, as when another becomes current. A
    // run of the measure page goes on for the other controllers.
    return deviceId == acquisition->currentController() ||
           (currentDevice()->mathMode != 0 && acquisition->mathPair().involves(deviceId));
}

void ZRQVMainWindow::showLinks() {
    // Panel i shows the session's listed controller i.
    const QVector<int>& listed = acquisition->listedControllers();
    for (int i = 0; i < listed.size() && i < deviceWidgets.size(); ++i) {
        const int id = listed[i];
        deviceWidgets[i]->setDevice(id, deviceDisplayName(id));
        deviceWidgets[i]->showLinked(states().isLinked(id));
        deviceWidgets[i]->stateButton()->setChecked(states().isLinked(id) &&
                                                    id == acquisition->currentController());
    }
    const ZRQVDeviceGroup* group = currentDevice();
    ui->m_pCbxDeviceGroup->clear();
    for (const DeviceName& entry : group->names) {
        ui->m_pCbxDeviceGroup->addItem(QIcon(), entry.name, entry.deviceId);
        ui->m_pCbxDeviceGroup->setItemData(ui->m_pCbxDeviceGroup->count() - 1, entry.name,
                                           Qt::ToolTipRole);
    }
    // The box is narrower than a serial number; its list shows the names whole.
    QAbstractItemView* list = ui->m_pCbxDeviceGroup->view();
    list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() + 20);
    ui->m_pBtnToMathWidget->setVisible(group->deviceIds.size() >= 2);
}

void ZRQVMainWindow::onLinksChanged(const QVector<int>& ended, const QVector<int>& begun) {
    Q_UNUSED(begun);
    using EndCause = ControllerLinks::EndCause;
    const ControllerLinks& links = acquisition->links();
    // Left on the MATH page without its pair, the operator could neither search, connect nor
    // leave (the page keeps the device strip disabled, and its button goes with the pair).
    const bool leaveMathPage = !ended.isEmpty() && acquisition->mathPageLosesPair() &&
                               ui->m_pStkWdGraph->currentIndex() == mathPageIndex;
    // A run that ends with a controller whose link ended stops now, naming it as its cause: that
    // line is then the only one about it.
    int stoppedFor = -1;
    for (const int id : ended) {
        if (runEndsWith(id)) {
            stopAcquisition(ZRQVAcquisitionSession::StopCause::Unlinked, id);
            stoppedFor = id;
            break;
        }
    }
    // One line for each other link that ended without the operator; sub-windows that showed it
    // while the run goes on say so in the same line.
    for (const int id : ended) {
        if (id == stoppedFor) {
            continue;
        }
        const QString name = deviceDisplayName(id);
        const bool shownLive = acquisition->isRunning() && subWindows.showsController(id);
        const EndCause why = links.whyEnded(id);
        if (why == EndCause::Search) {
            logAbout(id, tr("%1在本次搜索中未找到，已断开连接").arg(name));
        } else if (why == EndCause::AnsweredElsewhere) {
            logAbout(id, tr("%1在本次搜索中从另一地址应答，已断开连接").arg(name));
        } else if (why == EndCause::Heartbeat) {
            logAbout(id, shownLive ? tr("%1心跳连接断开，显示其数据的子窗口不再更新").arg(name)
                                   : tr("%1心跳连接断开").arg(name));
        } else if (shownLive) {
            logAbout(id, tr("%1未连接，显示其数据的子窗口不再更新").arg(name));
        }
    }

    // The current controller is the one the session chooses: the lowest linked takes the place
    // of one whose link ended, or of none.
    const int current = acquisition->currentController();
    const int next = links.nextCurrentController();
    if (next != current) {
        changeCurrentDevice(next,
                            current == -1 ? ZRQVAcquisitionSession::StopCause::CurrentChanged
                                          : ZRQVAcquisitionSession::StopCause::Unlinked,
                            current == -1 ? next : current);
    }
    showLinks();

    // The page stays with a probe of its pair gone: it says so, as nothing there computes MATH
    // until the pair is chosen again.
    if (!leaveMathPage && ui->m_pStkWdGraph->currentIndex() == mathPageIndex) {
        for (const int id : ended) {
            if (acquisition->mathPair().involves(id) && id != stoppedFor) {
                logMathProbeUnlinked(id);
            }
        }
    }
    if (leaveMathPage) {
        onOpenMathConfigDlg();
        // A run stopped above said so in its line already.
        if (stoppedFor == -1) {
            emit sendLog(tr("已连接设备少于两台，已返回主界面"));
        }
    }
}

// ---- Current device -------------------------------------------------------------------------

void ZRQVMainWindow::onDeviceIDChanged(int deviceID) {
    changeCurrentDevice(deviceID, ZRQVAcquisitionSession::StopCause::CurrentChanged, deviceID);
}

void ZRQVMainWindow::changeCurrentDevice(int deviceID, ZRQVAcquisitionSession::StopCause cause,
                                         int causeDevice) {
    // Only a linked controller can be current.
    if (deviceID != -1 && !states().isLinked(deviceID)) {
        showLinks();
        return;
    }
    // Choosing the current controller again stops the run too, as the operator's own stop.
    const bool again = deviceID == acquisition->currentController() &&
                       cause == ZRQVAcquisitionSession::StopCause::CurrentChanged;
    stopAcquisition(again ? ZRQVAcquisitionSession::StopCause::Operator : cause, causeDevice);
    if (acquisition->run().framesRunning()) {
        onSwitchFrameSampleState();
    }
    acquisition->setCurrentController(deviceID);
    const QVector<int>& listed = acquisition->listedControllers();
    for (int i = 0; i < listed.size() && i < deviceWidgets.size(); ++i) {
        deviceWidgets[i]->stateButton()->setChecked(deviceID != -1 && listed[i] == deviceID);
    }
    // Lines of the log file name the current controller unless they name their own.
    const QString tag = deviceID == -1 ? QString() : deviceDisplayName(deviceID) + QLatin1Char('-');
    FileLogger::instance()->setTag(tag);
    if (deviceID != -1) {
        kvc::KVDataFileRecorderGroup& recorders = ui->m_recordWidgetSingle->recorders;
        if (recorders.contains(0)) {
            recorders[0].setName(tag.toLocal8Bit().toStdString());
        }
        recorders.setHeader(singleRecordHeader(deviceID).toLocal8Bit().toStdString(), 0);
    }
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
