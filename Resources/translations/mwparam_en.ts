<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
    <context>
        <name>ZRQVMainWindow</name>
        <message>
            <source>为</source>
            <translation>: </translation>
        </message>
        <message>
            <source>目标曝光强度</source>
            <translation>auto exposure target</translation>
        </message>
        <message>
            <source>光源启停</source>
            <translation>light source on/off</translation>
        </message>
        <message>
            <source>光功率自动控制下限应不大于上限</source>
            <translation>The lower laser power limit must not exceed the upper limit</translation>
        </message>
        <message>
            <source>曝光时间配置</source>
            <translation>exposure settings</translation>
        </message>
        <message>
            <source>峰选取模式</source>
            <translation>peak selection mode</translation>
        </message>
        <message>
            <source>期望的峰个数</source>
            <translation>expected number of peaks</translation>
        </message>
        <message>
            <source>峰选取为编号模式下的编号选择</source>
            <translation>peak numbers for selection by number</translation>
        </message>
        <message>
            <source>编号为:%1</source>
            <translation>Peak numbers: %1</translation>
        </message>
        <message>
            <source>无窗口</source>
            <translation>No window</translation>
        </message>
        <message>
            <source>窗口数据数目最大为%1</source>
            <translation>At most %1 windows</translation>
        </message>
        <message>
            <source>窗起点应不大于窗终点</source>
            <translation>A window must not start after its end</translation>
        </message>
        <message>
            <source>峰选取为窗模式下的窗选择</source>
            <translation>peak windows for selection by window</translation>
        </message>
        <message>
            <source>窗%1起点为:%2,终点为:%3</source>
            <translation>Window %1 start: %2, end: %3</translation>
        </message>
        <message>
            <source>峰检测阈值</source>
            <translation>peak detection thresholds</translation>
        </message>
        <message>
            <source>采样率</source>
            <translation>sampling interval</translation>
        </message>
        <message>
            <source>时域数据抽样配置</source>
            <translation>time-domain down-sampling</translation>
        </message>
        <message>
            <source>像素抽样</source>
            <translation>pixel sub-sampling</translation>
        </message>
        <message>
            <source>像素起点+像素数目应位于[%1,%2]</source>
            <translation>Start pixel + pixel count must lie within [%1,%2]</translation>
        </message>
        <message>
            <source>图像截取设置</source>
            <translation>region of interest</translation>
        </message>
        <message>
            <source>无效数据保持</source>
            <translation>invalid data hold</translation>
        </message>
        <message>
            <source>保持点数:%1,忽略场景:%2</source>
            <translation>Hold points: %1, ignored cases: %2</translation>
        </message>
        <message>
            <source>时域滤波器</source>
            <translation>time-domain filter</translation>
        </message>
        <message>
            <source>距离修正</source>
            <translation>distance correction</translation>
        </message>
        <message>
            <source>厚度修正</source>
            <translation>thickness correction</translation>
        </message>
        <message>
            <source>温度补偿</source>
            <translation>temperature compensation</translation>
        </message>
        <message>
            <source>统计通道%1配置</source>
            <translation>statistic channel %1</translation>
        </message>
        <message>
            <source>统计通道软件使能</source>
            <translation>statistic software enable</translation>
        </message>
        <message>
            <source>统计通道%1软件复位</source>
            <translation>statistic channel %1 software reset</translation>
        </message>
        <message>
            <source>设备所有参数</source>
            <translation>all device parameters</translation>
        </message>
        <message>
            <source>当前采样间隔为:%1,时域数据抽样系数为:%2,数据刷新时间间隔为:%3s</source>
            <translation>Sampling interval: %1, time-domain down-sampling factor: %2, data refresh interval: %3 s</translation>
        </message>
        <message>
            <source>抗干扰开启</source>
            <translation>Anti-interference on</translation>
        </message>
        <message>
            <source>抗干扰关闭</source>
            <translation>Anti-interference off</translation>
        </message>
        <message>
            <source>探头1,探头2,MATH</source>
            <translation>Probe 1,Probe 2,MATH</translation>
        </message>
    </context>
</TS>
