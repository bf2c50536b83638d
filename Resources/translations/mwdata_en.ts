<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
    <context>
        <name>ZRQVMainWindow</name>
        <message>
            <source>本地端口%1已关闭，所有设备已断开连接</source>
            <translation>Local port %1 closed; all devices are disconnected</translation>
        </message>
        <message>
            <source>端口%1打开失败，请检查端口</source>
            <translation>Failed to open port %1, please check the port</translation>
        </message>
        <message>
            <source>设备地址为空,请到"通信端口设置=&gt;搜索模式"查看待搜索地址是否正常</source>
            <translation>No device address. Check the addresses to search under "Ethernet Port Setting =&gt; Search Mode"</translation>
        </message>
        <message>
            <source>向地址%1发送搜索指令</source>
            <translation>Sending the search command to %1</translation>
        </message>
        <message>
            <source>%1心跳连接断开</source>
            <translation>%1 heartbeat lost, disconnected</translation>
        </message>
        <message>
            <source>已连接设备少于两台，已返回主界面</source>
            <translation>Fewer than two devices connected; back on the main page</translation>
        </message>
        <message>
            <source>停止刷新</source>
            <translation>Stop Refresh</translation>
        </message>
        <message>
            <source>刷新数据</source>
            <translation>Refresh Data</translation>
        </message>
        <message>
            <source>%1停止数据输出失败：%2</source>
            <translation>%1: stopping the data output failed: %2</translation>
        </message>
        <message>
            <source>%1采样编号不连续：自上次提示以来缺失%2个采样</source>
            <translation>%1: sample numbers not consecutive, %2 samples missing since the last notice</translation>
        </message>
        <message>
            <source>%1已超过%2秒未送来采样数据</source>
            <translation>%1: no samples received for more than %2 s</translation>
        </message>
        <message>
            <source>未选择任何输出数据</source>
            <translation>No output data selected</translation>
        </message>
        <message>
            <source>无可采集数据设备</source>
            <translation>No device to acquire data from</translation>
        </message>
        <message>
            <source>开始统计</source>
            <translation>Start Statistics</translation>
        </message>
        <message>
            <source>统计</source>
            <translation>Statistics</translation>
        </message>
        <message>
            <source>当前统计数据:&lt;br&gt;最大值为%1&lt;br&gt;最小值为%2&lt;br&gt;峰峰值为%3&lt;br&gt;平均值为%4&lt;br&gt;数据量为%5</source>
            <translation>Current statistics:&lt;br&gt;Maximum: %1&lt;br&gt;Minimum: %2&lt;br&gt;Peak-to-peak: %3&lt;br&gt;Mean: %4&lt;br&gt;Count: %5</translation>
        </message>
        <message>
            <source>停止统计</source>
            <translation>Stop Statistics</translation>
        </message>
        <message>
            <source>量程缩减为全量程的%1%</source>
            <translation>Measuring range reduced to %1% of full scale</translation>
        </message>
        <message>
            <source>探头2（%1）的数值已停止送来：同步测厚时它经探头1（%2）送来。请检查两个探头，然后停止刷新并重新刷新数据</source>
            <translation>Probe 2 (%1): its values stopped coming; in sync measuring they come through probe 1 (%2). Check both probes, then press Stop Refresh and Refresh Data</translation>
        </message>
        <message>
            <source>已无当前设备</source>
            <translation>no device is current any more</translation>
        </message>
        <message>
            <source>当前设备已切换为%1</source>
            <translation>the current device changed to %1</translation>
        </message>
        <message>
            <source>%1已断开连接</source>
            <translation>%1 was disconnected</translation>
        </message>
        <message>
            <source>开始搜索设备</source>
            <translation>a device search started</translation>
        </message>
        <message>
            <source>本地端口已关闭或更换</source>
            <translation>the local port was closed or changed</translation>
        </message>
        <message>
            <source>已离开数据刷新所在的页面</source>
            <translation>its page was left</translation>
        </message>
        <message>
            <source>数据刷新已停止（%1），各视图不再显示数值</source>
            <translation>Data refresh stopped (%1); the views no longer show values</translation>
        </message>
        <message>
            <source>%1发送的数据帧不带校验码，收到的数据无法校验，按原样使用；如需校验，请升级控制器固件</source>
            <translation>%1 sends its frames without a checksum: its data cannot be checked and are used as received. Update the controller's firmware to have them checked.</translation>
        </message>
        <message>
            <source>%1未连接，显示其数据的子窗口不再更新</source>
            <translation>%1 is not connected; the sub-windows showing its data no longer update</translation>
        </message>
        <message>
            <source>探头2（%1）的数值已恢复送来</source>
            <translation>Probe 2 (%1): its values are coming again</translation>
        </message>
        <message>
            <source>%1断开失败：%2</source>
            <translation>%1: disconnecting failed: %2</translation>
        </message>
        <message>
            <source>%1的固件版本%2不支持</source>
            <translation>%1: firmware version %2 is not supported</translation>
        </message>
        <message>
            <source>%1连接失败：%2</source>
            <translation>%1: connecting failed: %2</translation>
        </message>
        <message>
            <source>%1在本次搜索中未找到，已断开连接</source>
            <translation>%1 was not found by this search and is disconnected</translation>
        </message>
        <message>
            <source>%1在本次搜索中从另一地址应答，已断开连接</source>
            <translation>%1 answered this search from another address and is disconnected</translation>
        </message>
        <message>
            <source>%1心跳连接断开，显示其数据的子窗口不再更新</source>
            <translation>%1 heartbeat lost, disconnected; the sub-windows showing its data no longer update</translation>
        </message>
        <message>
            <source>%1已超过%2秒未送来采样数据，已重新打开其数据输出</source>
            <translation>%1: no samples received for more than %2 s; its data output was switched on again</translation>
        </message>
        <message>
            <source>数据刷新已停止（%1），已连接设备少于两台，已返回主界面</source>
            <translation>Data refresh stopped (%1); fewer than two devices connected, back on the main page</translation>
        </message>
        <message>
            <source>%1的数据帧连续校验失败，收到的数据帧被丢弃；请检查连接线路，若仍失败，请断开后重新搜索并连接该设备</source>
            <translation>%1: its frames keep failing their checksum and are dropped. Check the connection; if they still fail, disconnect, search again and reconnect the device.</translation>
        </message>
        <message>
            <source>%1的数据帧校验已恢复正常</source>
            <translation>%1: its frames pass their checksum again</translation>
        </message>
    </context>
</TS>
