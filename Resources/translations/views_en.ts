<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
    <context>
        <name>KVBigNumDlg</name>
        <message>
            <source>时间戳,采样编号,位置1,位置2,厚度,统计1,统计2,比较器输出,峰1高度,峰2高度,激光功率,曝光时间,警告信息,温度</source>
            <translation>Timestamp,Sample Number,Peak 1 Distance,Peak 2 Distance,Thickness,Statistic 1,Statistic 2,Comparator Output,Peak 1 Height,Peak 2 Height,Laser Power,Exposure Time,Warning Info,Temperature</translation>
        </message>
    </context>
    <context>
        <name>KVBigNumDlgClass</name>
        <message>
            <source>数据显示</source>
            <translation>Data Display</translation>
        </message>
        <message>
            <source>显示当前数据：</source>
            <translation>Current data:</translation>
        </message>
    </context>
    <context>
        <name>KVDataStatisticWidgetClass</name>
        <message>
            <source>通道1：</source>
            <translation>Channel 1:</translation>
        </message>
        <message>
            <source>距离1</source>
            <translation>Distance 1</translation>
        </message>
        <message>
            <source>距离2</source>
            <translation>Distance 2</translation>
        </message>
        <message>
            <source>峰1高度</source>
            <translation>Peak 1 Height</translation>
        </message>
        <message>
            <source>峰2高度</source>
            <translation>Peak 2 Height</translation>
        </message>
        <message>
            <source>光强度</source>
            <translation>Intensity</translation>
        </message>
        <message>
            <source>曝光时间</source>
            <translation>Exposure Time</translation>
        </message>
        <message>
            <source>厚度</source>
            <translation>Thickness</translation>
        </message>
        <message>
            <source>单位：mm</source>
            <translation>Unit: mm</translation>
        </message>
        <message>
            <source>峰谷值</source>
            <translation>Peak-Peak</translation>
        </message>
        <message>
            <source>平均值</source>
            <translation>Average</translation>
        </message>
        <message>
            <source>最大值</source>
            <translation>Max</translation>
        </message>
        <message>
            <source>最小值</source>
            <translation>Min</translation>
        </message>
    </context>
    <context>
        <name>KVPrecisionDlgClass</name>
        <message>
            <source>显示设置</source>
            <translation>Display Settings</translation>
        </message>
        <message>
            <source>数据显示精度:</source>
            <translation>Decimal places:</translation>
        </message>
        <message>
            <source>多窗口显示</source>
            <translation>Multi-Window Display</translation>
        </message>
        <message>
            <source>显示</source>
            <translation>Show</translation>
        </message>
        <message>
            <source>统计</source>
            <translation>Statistics</translation>
        </message>
        <message>
            <source>确定</source>
            <translation>OK</translation>
        </message>
        <message>
            <source>取消</source>
            <translation>Cancel</translation>
        </message>
    </context>
    <context>
        <name>KVTimeAxisTicker</name>
        <message>
            <source>采样编号</source>
            <translation>Sample number</translation>
        </message>
    </context>
    <context>
        <name>NoDataNote</name>
        <message>
            <source>无数据</source>
            <translation>No data</translation>
        </message>
    </context>
    <context>
        <name>ZRQVDataSubWindow</name>
        <message>
            <source>无数据源</source>
            <translation>No data source</translation>
        </message>
        <message>
            <source>窗口</source>
            <translation>Window</translation>
        </message>
        <message>
            <source>保存图片</source>
            <translation>Save Picture</translation>
        </message>
        <message>
            <source>时间轴</source>
            <translation>Time</translation>
        </message>
        <message>
            <source>实时数据</source>
            <translation>Live Value</translation>
        </message>
        <message>
            <source>平均值</source>
            <translation>Average</translation>
        </message>
        <message>
            <source>最大值</source>
            <translation>Max</translation>
        </message>
        <message>
            <source>最小值</source>
            <translation>Min</translation>
        </message>
        <message>
            <source>峰谷值</source>
            <translation>Peak-Peak</translation>
        </message>
        <message>
            <source>当前设备:%1，当前数据：%2</source>
            <translation>Device: %1, Data: %2</translation>
        </message>
        <message>
            <source>未连接</source>
            <translation>Not connected</translation>
        </message>
        <message>
            <source>当前设备:%1（未连接），当前数据：%2</source>
            <translation>Device: %1 (not connected), Data: %2</translation>
        </message>
    </context>
    <context>
        <name>ZRQVDataSubWindowClass</name>
        <message>
            <source>Form</source>
            <translation>Form</translation>
        </message>
        <message>
            <source>显示点数</source>
            <translation>Points</translation>
        </message>
        <message>
            <source>Y轴自动调节</source>
            <translation>Auto-scale Y axis</translation>
        </message>
        <message>
            <source>选择数据源</source>
            <translation>Data Source</translation>
        </message>
        <message>
            <source>实时数据</source>
            <translation>Live Value</translation>
        </message>
        <message>
            <source>平均值</source>
            <translation>Average</translation>
        </message>
        <message>
            <source>最大值</source>
            <translation>Max</translation>
        </message>
        <message>
            <source>最小值</source>
            <translation>Min</translation>
        </message>
        <message>
            <source>峰谷值</source>
            <translation>Peak-Peak</translation>
        </message>
    </context>
    <context>
        <name>ZRQVSelectDataSourceDlg</name>
        <message>
            <source>数据源选择</source>
            <translation>Data Source</translation>
        </message>
        <message>
            <source>描述</source>
            <translation>Description</translation>
        </message>
    </context>
    <context>
        <name>ZRQVSelectDataSourceDlgClass</name>
        <message>
            <source>数据源选择</source>
            <translation>Select Data Source</translation>
        </message>
        <message>
            <source>确认</source>
            <translation>OK</translation>
        </message>
        <message>
            <source>取消</source>
            <translation>Cancel</translation>
        </message>
    </context>
    <context>
        <name>ZRQVWarningInfoDlgClass</name>
        <message>
            <source>警告信息</source>
            <translation>Warning Info</translation>
        </message>
        <message>
            <source>曝光不足</source>
            <translation>Underexposed</translation>
        </message>
        <message>
            <source>曝光过度   </source>
            <translation>Overexposed   </translation>
        </message>
        <message>
            <source>触发重复警告</source>
            <translation>Trigger Repeated</translation>
        </message>
        <message>
            <source>厚度告警(峰1或2饱和）</source>
            <translation>Thickness Alert (Peak 1 or 2 Saturated)</translation>
        </message>
        <message>
            <source>厚度告警(未检测到峰1或2）</source>
            <translation>Thickness Alert (Peak 1 or 2 Not Detected)</translation>
        </message>
        <message>
            <source>峰1饱和</source>
            <translation>Peak 1 Saturated</translation>
        </message>
        <message>
            <source>未检测到峰1</source>
            <translation>Peak 1 Not Detected</translation>
        </message>
        <message>
            <source>峰2饱和</source>
            <translation>Peak 2 Saturated</translation>
        </message>
        <message>
            <source>未检测到峰2</source>
            <translation>Peak 2 Not Detected</translation>
        </message>
        <message>
            <source>峰数目与预期不一致</source>
            <translation>Unexpected Number of Peaks</translation>
        </message>
    </context>
</TS>
