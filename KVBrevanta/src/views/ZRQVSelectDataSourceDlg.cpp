#include "ZRQVSelectDataSourceDlg.h"

#include "ui_ZRQVSelectDataSourceDlg.h"

#include <QHeaderView>
#include <QStringList>
#include <QTreeWidgetItem>
#include <QTreeWidgetItemIterator>

#include "ZRQVAppGlobals.h"
#include "ZRQVDataBatch.h"
#include "ZRQVDeviceConfig.h"
#include "ZRQVProtocolImpl.h"

namespace {

// Items remember what they stand for, so the result never depends on display texts: two panels
// may carry the same name, and a device without a panel name has an empty one.
constexpr int kDeviceIdRole = Qt::UserRole;
constexpr int kChannelRole = Qt::UserRole + 1;

}  // namespace

ZRQVSelectDataSourceDlg::ZRQVSelectDataSourceDlg(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::ZRQVSelectDataSourceDlgClass>()) {
    ui->setupUi(this);
    ui->treeWidget->setColumnCount(2);
    ui->treeWidget->setHeaderLabels({tr("数据源选择"), tr("描述")});
    connect(ui->treeWidget, &QTreeWidget::itemClicked, this,
            &ZRQVSelectDataSourceDlg::onItemClicked);
    connect(ui->m_pBtnCancel, &QPushButton::clicked, this, &ZRQVSelectDataSourceDlg::onCancel);
    connect(ui->m_pBtnConfirm, &QPushButton::clicked, this, &ZRQVSelectDataSourceDlg::onConfirm);
}

ZRQVSelectDataSourceDlg::~ZRQVSelectDataSourceDlg() = default;

void ZRQVSelectDataSourceDlg::setCurrentSource(DataSelectNode source) {
    m_source = source;
}

void ZRQVSelectDataSourceDlg::refreshAndShow() {
    refreshDataSourceTree();
    show();
}

void ZRQVSelectDataSourceDlg::refreshDataSourceTree() {
    ui->treeWidget->clear();
    const ZRQVDeviceGroup* group = currentDevice();
    const QVector<int> deviceIds = group->deviceIds;
    clickedItem = nullptr;
    const QStringList names = outputDataFieldNames();

    for (const int deviceId : deviceIds) {
        const ZRQVProtocolImpl::ZRQV_DeviceConfig config = sdkInstance()->GetDeviceConfig(deviceId);
        const quint16 mask = config.outputDataSelection;

        auto* deviceItem = new QTreeWidgetItem(ui->treeWidget);
        deviceItem->setText(0, group->nameOf(deviceId));
        deviceItem->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsAutoTristate);
        deviceItem->setData(0, kDeviceIdRole, deviceId);

        // The timestamp (channel 0) is no curve of its own.
        for (int channel = 1; channel < ZRQVDataBatch::kChannels; ++channel) {
            if (((mask >> channel) & 1U) == 0) {
                continue;
            }
            auto* dataItem = new QTreeWidgetItem(deviceItem);
            dataItem->setText(0, channel < names.size() ? names.at(channel) : QString());
            dataItem->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled |
                               Qt::ItemIsAutoTristate);
            dataItem->setData(0, kChannelRole, channel);
            dataItem->setCheckState(0, Qt::Unchecked);
            if (deviceId == m_source.deviceId && channel == m_source.dataType) {
                clickedItem = dataItem;
            }
        }
    }

    ui->treeWidget->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui->treeWidget->expandAll();
    if (clickedItem != nullptr) {
        clickedItem->setCheckState(0, Qt::Checked);
    }
}

DataSelectNode ZRQVSelectDataSourceDlg::selectedDataSource() {
    m_source = DataSelectNode{};
    // A device row names no channel, so it chooses nothing.
    if (clickedItem == nullptr || clickedItem->parent() == nullptr) {
        return m_source;
    }
    m_source.dataType = clickedItem->data(0, kChannelRole).toInt();
    m_source.deviceId = clickedItem->parent()->data(0, kDeviceIdRole).toInt();
    return m_source;
}

void ZRQVSelectDataSourceDlg::onConfirm() {
    accept();
}

void ZRQVSelectDataSourceDlg::onCancel() {
    reject();
}

void ZRQVSelectDataSourceDlg::onItemClicked(QTreeWidgetItem* item, int column) {
    Q_UNUSED(column);
    clickedItem = item;
    // One channel at a time: every other channel row loses its tick; the clicked one keeps what
    // the click gave it. Device rows carry no tick of their own (theirs follows their channels).
    for (QTreeWidgetItemIterator it(ui->treeWidget); *it != nullptr; ++it) {
        QTreeWidgetItem* other = *it;
        if (other != item && other->parent() != nullptr) {
            other->setCheckState(0, Qt::Unchecked);
        }
    }
}
