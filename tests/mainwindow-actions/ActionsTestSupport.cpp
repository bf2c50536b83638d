#include "ActionsTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTextStream>

#include "AppTestSupport.h"
#include "ZRQVMathDeviceSelectDlg.h"

AppSimulatorSession& actionsSession(const std::vector<zrqvsim::ControllerConfig>& configs,
                                    int controllers) {
    return AppSimulatorSession::startShared(configs, controllers, steadyController());
}

zrqvsim::ControllerConfig steadyController(std::uint16_t mask, int interval,
                                           std::optional<double> heldPosition) {
    zrqvsim::ControllerConfig config;
    config.outputMask = mask;
    config.samplingInterval = interval;
    config.settings.heldPositionMm = heldPosition;
    return config;
}

// ---- Modal answers ------------------------------------------------------------------------

MathPairingAnswer::MathPairingAnswer(int device1, int device2, bool syncMeasure, int timeoutMs)
    : ModalAnswerBase(
          [device1, device2, syncMeasure](QWidget* widget) {
              auto* dialog = qobject_cast<ZRQVMathDeviceSelectDlg*>(widget);
              if (dialog == nullptr) {
                  return false;
              }
              auto* probe1 = widgetOf<QComboBox>(dialog, "m_pCbxMATHDevice1");
              auto* probe2 = widgetOf<QComboBox>(dialog, "m_pCbxMATHDevice2");
              probe1->setCurrentIndex(probe1->findData(device1));
              probe2->setCurrentIndex(probe2->findData(device2));
              auto* sync = widgetOf<QCheckBox>(dialog, "m_pKbxSyncMeasure");
              if (sync->isChecked() != syncMeasure) {
                  QTest::mouseClick(sync, Qt::LeftButton);
              }
              auto* autoConfig = widgetOf<QCheckBox>(dialog, "m_pKbxAutoSetSyncConfig");
              if (autoConfig->isChecked()) {
                  QTest::mouseClick(autoConfig, Qt::LeftButton);
              }
              QTest::mouseClick(widgetOf<QPushButton>(dialog, "m_pBtnConfirm"), Qt::LeftButton);
              return true;
          },
          timeoutMs) {}

// ---- Readers ------------------------------------------------------------------------------

std::vector<zrqvsim::LoggedFrame> framesOf(std::size_t controller, std::uint16_t code, int flag) {
    std::vector<zrqvsim::LoggedFrame> frames;
    for (const zrqvsim::LoggedFrame& frame :
         AppSimulatorSession::shared().controller(controller).frameLog()) {
        if (frame.request.code == code && (flag < 0 || frame.request.flag == flag)) {
            frames.push_back(frame);
        }
    }
    return frames;
}

QStringList readLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    QStringList lines;
    while (!stream.atEnd()) {
        lines << stream.readLine();
    }
    return lines;
}

QStringList csvFields(const QString& line) {
    QStringList fields = line.split(QLatin1Char(','));
    if (!fields.isEmpty() && fields.last().isEmpty()) {
        fields.removeLast();
    }
    return fields;
}
