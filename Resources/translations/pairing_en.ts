<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
    <context>
        <name>QObject</name>
        <message>
            <source>高分辨率模式（不抽样）</source>
            <translation>High-resolution mode (no sub-sampling)</translation>
        </message>
        <message>
            <source>高速模式（1/2）</source>
            <translation>High-speed mode (1/2)</translation>
        </message>
        <message>
            <source>%1失败</source>
            <translation>%1: failed</translation>
        </message>
    </context>
    <context>
        <name>ZRQVDataSelectionDlg</name>
        <message>
            <source>当前选择数据为%1</source>
            <translation>Data selected: %1</translation>
        </message>
    </context>
    <context>
        <name>ZRQVDataSelectionDlgClass</name>
        <message>
            <source>选择输出数据</source>
            <translation>Output data selection</translation>
        </message>
        <message>
            <source>采样编号</source>
            <translation>Sample number</translation>
        </message>
        <message>
            <source>位置1</source>
            <translation>Position 1</translation>
        </message>
        <message>
            <source>位置2</source>
            <translation>Position 2</translation>
        </message>
        <message>
            <source>厚度</source>
            <translation>Thickness</translation>
        </message>
        <message>
            <source>统计1</source>
            <translation>Statistic 1</translation>
        </message>
        <message>
            <source>统计2</source>
            <translation>Statistic 2</translation>
        </message>
        <message>
            <source>比较器输出</source>
            <translation>Comparator output</translation>
        </message>
        <message>
            <source>峰1高度</source>
            <translation>Peak 1 height</translation>
        </message>
        <message>
            <source>峰2高度</source>
            <translation>Peak 2 height</translation>
        </message>
        <message>
            <source>激光功率</source>
            <translation>Laser power</translation>
        </message>
        <message>
            <source>曝光时间</source>
            <translation>Exposure time</translation>
        </message>
        <message>
            <source>警告信息</source>
            <translation>Warning information</translation>
        </message>
        <message>
            <source>温度</source>
            <translation>Temperature</translation>
        </message>
        <message>
            <source>时间戳</source>
            <translation>Timestamp</translation>
        </message>
    </context>
    <context>
        <name>ZRQVMACSettingDlg</name>
        <message>
            <source>设置MAC地址成功，设备重启后生效</source>
            <translation>The MAC address was set; it takes effect after the device restarts</translation>
        </message>
    </context>
    <context>
        <name>ZRQVMACSettingDlgClass</name>
        <message>
            <source>MAC设置</source>
            <translation>MAC settings</translation>
        </message>
        <message>
            <source>MAC生成方式:</source>
            <translation>MAC generation mode:</translation>
        </message>
        <message>
            <source>基于设备ID</source>
            <translation>From device ID</translation>
        </message>
        <message>
            <source>基于设备序列号</source>
            <translation>From serial number</translation>
        </message>
        <message>
            <source>手动输入</source>
            <translation>Manual input</translation>
        </message>
        <message>
            <source>MAC地址:</source>
            <translation>MAC address:</translation>
        </message>
        <message>
            <source>随机生成</source>
            <translation>Random</translation>
        </message>
        <message>
            <source>设置</source>
            <translation>Set</translation>
        </message>
    </context>
    <context>
        <name>ZRQVMathDeviceSelectDlg</name>
        <message>
            <source>已连接设备数小于2，无法进行运算</source>
            <translation>The number of connected devices is less than 2, and the calculation cannot be performed</translation>
        </message>
        <message>
            <source>两个探头不能为同一设备</source>
            <translation>Two probes cannot be the same device</translation>
        </message>
        <message>
            <source>探头%1连接已断开</source>
            <translation>Probe %1 connection disconnected</translation>
        </message>
        <message>
            <source>MATH同步参数配置失败</source>
            <translation>MATH synchronization parameter configuration failure</translation>
        </message>
        <message>
            <source>当前采样间隔下，传感器量程会缩减，请确定被测物是否仍在量程范围内</source>
            <translation>At the current sampling interval, the sensor range will be reduced, please determine whether the measured object is still within the range</translation>
        </message>
        <message>
            <source>%1数据未选择，对应图窗将不刷新，请至主界面选择相应数据</source>
            <translation>%1 data not selected, the matching plot window will not refresh, select the data on the main window</translation>
        </message>
    </context>
    <context>
        <name>ZRQVMathDeviceSelectDlgClass</name>
        <message>
            <source>设备选择</source>
            <translation>Device Selection</translation>
        </message>
        <message>
            <source>探头1（MATH计算)</source>
            <translation>Probe 1 (MATH calculation)</translation>
        </message>
        <message>
            <source>探头2</source>
            <translation>Probe 2</translation>
        </message>
        <message>
            <source>自动配置同步参数</source>
            <translation>Automatic configuration of parameters</translation>
        </message>
        <message>
            <source>自动选择输出数据</source>
            <translation>Automatic selection of output data</translation>
        </message>
        <message>
            <source>同步测厚</source>
            <translation>Thickness measurement in sync</translation>
        </message>
        <message>
            <source>确定</source>
            <translation>Confirm</translation>
        </message>
        <message>
            <source>取消</source>
            <translation>Cancel</translation>
        </message>
    </context>
    <context>
        <name>ZRQVROISearchDlg</name>
        <message>
            <source>量程起点应小于终点</source>
            <translation>The range start must be smaller than the end</translation>
        </message>
        <message>
            <source>标定曲线下载失败</source>
            <translation>Calibration curve download failed</translation>
        </message>
        <message>
            <source>量程起点未找到对应像素，请确认起点是否过小</source>
            <translation>No pixel found for the range start; check whether the start is too small</translation>
        </message>
        <message>
            <source>量程终点未找到对应像素，请确认终点是否过大</source>
            <translation>No pixel found for the range end; check whether the end is too large</translation>
        </message>
        <message>
            <source>当前量程所需像素数目为:%1,当前采样间隔及像素抽样模式下最大像素为:%2，不满足条件</source>
            <translation>The current range needs %1 pixels, the maximum at the current sampling interval and sub-sampling mode is %2; the condition is not met</translation>
        </message>
        <message>
            <source>推荐像素截取参数为,起始像素: %1，像素数目: %2</source>
            <translation>Recommended pixel crop parameters: start pixel %1, pixel count %2</translation>
        </message>
    </context>
    <context>
        <name>ZRQVROISearchDlgClass</name>
        <message>
            <source>像素截取参数查找 </source>
            <translation>Pixel crop parameter search</translation>
        </message>
        <message>
            <source>目标采样间隔</source>
            <translation>Target sampling interval</translation>
        </message>
        <message>
            <source>像素抽样方式</source>
            <translation>Pixel sub-sampling mode</translation>
        </message>
        <message>
            <source>目标量程起点(mm)</source>
            <translation>Target range start (mm)</translation>
        </message>
        <message>
            <source>目标量程终点(mm)</source>
            <translation>Target range end (mm)</translation>
        </message>
        <message>
            <source>查找 </source>
            <translation>Search</translation>
        </message>
        <message>
            <source>注意事项：
1.本对话框中搜索得到的参数，至主窗口设置后生效。
2.对话框中的抽样方式和采样率仅为查询条件，当前传感器的实际参数应到主窗口查看</source>
            <translation>Notes:
1. The parameters found in this dialog take effect after they are set in the main window.
2. The sub-sampling mode and sampling rate in this dialog are only query conditions;
    the sensor's actual parameters are shown in the main window</translation>
        </message>
    </context>
</TS>
