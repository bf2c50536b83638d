<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
    <context>
        <name>ZRQVMainWindow</name>
        <message>
            <source>光功率自动控制下限应不大于上限</source>
            <translation>The lower laser power limit must not exceed the upper limit</translation>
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
            <source>窗%1起点为:%2,终点为:%3</source>
            <translation>Window %1 start: %2, end: %3</translation>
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
            <source>保持点数:%1,忽略场景:%2</source>
            <translation>Invalid data hold set: points held: %1, ignored cases: %2</translation>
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
        <message>
            <source>设置目标曝光强度成功</source>
            <translation>Auto exposure target set</translation>
        </message>
        <message>
            <source>目标曝光强度为%1</source>
            <translation>Auto exposure target set to %1</translation>
        </message>
        <message>
            <source>设置光源启停成功</source>
            <comment>switched on</comment>
            <translation>Light source switched on</translation>
        </message>
        <message>
            <source>设置光源启停成功</source>
            <comment>switched off</comment>
            <translation>Light source switched off</translation>
        </message>
        <message>
            <source>光源启停为开启</source>
            <translation>Light source switched on</translation>
        </message>
        <message>
            <source>光源启停为关闭</source>
            <translation>Light source switched off</translation>
        </message>
        <message>
            <source>设置曝光时间配置成功</source>
            <translation>Exposure time set</translation>
        </message>
        <message>
            <source>曝光时间自动开关:%1,曝光时间手动设定值:%2,自动曝光时间上限:%3,光功率手动设定值:%4,自动光功率上限:%5,自动光功率下限:%6,</source>
            <translation>Exposure set: automatic exposure: %1, manual exposure time: %2, automatic exposure time upper limit: %3, manual light power: %4, automatic light power upper limit: %5, automatic light power lower limit: %6</translation>
        </message>
        <message>
            <source>关闭</source>
            <translation>off</translation>
        </message>
        <message>
            <source>开启</source>
            <translation>on</translation>
        </message>
        <message>
            <source>设置峰选取模式成功</source>
            <translation>Peak selection mode set</translation>
        </message>
        <message>
            <source>峰选取模式为%1</source>
            <translation>Peak selection mode set to %1</translation>
        </message>
        <message>
            <source>编号</source>
            <translation>by number</translation>
        </message>
        <message>
            <source>窗模式</source>
            <translation>by window</translation>
        </message>
        <message>
            <source>最大值</source>
            <translation>maximum</translation>
        </message>
        <message>
            <source>最后一个峰</source>
            <translation>last peak</translation>
        </message>
        <message>
            <source>设置期望的峰个数成功</source>
            <translation>Expected number of peaks set</translation>
        </message>
        <message>
            <source>期望的峰个数为%1</source>
            <translation>Expected number of peaks set to %1</translation>
        </message>
        <message>
            <source>设置峰选取为编号模式下的编号选择成功</source>
            <translation>Peak numbers for selection by number set</translation>
        </message>
        <message>
            <source>设置峰选取为窗模式下的窗选择成功</source>
            <translation>Peak windows for selection by window set</translation>
        </message>
        <message>
            <source>设置峰检测阈值成功</source>
            <translation>Peak detection thresholds set</translation>
        </message>
        <message>
            <source>峰检测阈值为峰高度:%1,峰锐度:%2,峰间隔:%3</source>
            <translation>Peak detection thresholds set: height: %1, sharpness: %2, spacing: %3</translation>
        </message>
        <message>
            <source>设置采样率成功</source>
            <translation>Sampling interval set</translation>
        </message>
        <message>
            <source>采样率为%1</source>
            <translation>Sampling interval set to %1</translation>
        </message>
        <message>
            <source>设置时域数据抽样配置成功</source>
            <translation>Time-domain down-sampling set</translation>
        </message>
        <message>
            <source>设置像素抽样成功</source>
            <translation>Pixel sub-sampling set</translation>
        </message>
        <message>
            <source>无抽样，高分辨率模式</source>
            <translation>Pixel sub-sampling set to none (high-resolution mode)</translation>
        </message>
        <message>
            <source>1/2抽样，高速模式</source>
            <translation>Pixel sub-sampling set to 1/2 (high-speed mode)</translation>
        </message>
        <message>
            <source>设置图像截取设置成功</source>
            <translation>Region of interest set</translation>
        </message>
        <message>
            <source>区域起点:%1,像素数:%2</source>
            <translation>Region of interest set: start pixel: %1, pixels: %2</translation>
        </message>
        <message>
            <source>设置无效数据保持成功</source>
            <translation>Invalid data hold set</translation>
        </message>
        <message>
            <source>忽略的无效数据场景：无</source>
            <translation>none</translation>
        </message>
        <message>
            <source>忽略的无效数据场景：峰饱和 </source>
            <translation>peak saturated</translation>
        </message>
        <message>
            <source>忽略的无效数据场景：不是预期的峰数据 </source>
            <translation>not the expected number of peaks</translation>
        </message>
        <message>
            <source>忽略的无效数据场景：峰饱和 不是预期的峰数据 </source>
            <translation>peak saturated, not the expected number of peaks</translation>
        </message>
        <message>
            <source>设置时域滤波器成功</source>
            <translation>Time-domain filter set</translation>
        </message>
        <message>
            <source>时域滤波器为中值滤波器宽度:%1,低/高通滤波器:%2,截止频率:%3,滑动平均窗口宽度:%4</source>
            <translation>Time-domain filter set: median width: %1, low/high-pass filter: %2, cut-off frequency: %3, moving average width: %4</translation>
        </message>
        <message>
            <source>无滤波</source>
            <translation>none</translation>
        </message>
        <message>
            <source>低通滤波</source>
            <translation>low-pass</translation>
        </message>
        <message>
            <source>高通滤波</source>
            <translation>high-pass</translation>
        </message>
        <message>
            <source>设置距离修正成功</source>
            <translation>Distance correction set</translation>
        </message>
        <message>
            <source>设置厚度修正成功</source>
            <translation>Thickness correction set</translation>
        </message>
        <message>
            <source>厚度修正为映射斜率:%1,映射偏置:%2</source>
            <translation>Thickness correction set: slope: %1, offset: %2</translation>
        </message>
        <message>
            <source>距离修正为映射斜率:%1,映射偏置:%2</source>
            <translation>Distance correction set: slope: %1, offset: %2</translation>
        </message>
        <message>
            <source>设置温度补偿成功</source>
            <translation>Temperature compensation set</translation>
        </message>
        <message>
            <source>设置统计通道%1配置成功</source>
            <translation>Statistic channel %1 set</translation>
        </message>
        <message>
            <source>统计通道%1配置为统计数据源:%2,统计数据类型:%3</source>
            <translation>Statistic channel %1 set: data source: %2, statistic: %3</translation>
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
            <source>厚度</source>
            <translation>Thickness</translation>
        </message>
        <message>
            <source>最小值</source>
            <translation>minimum</translation>
        </message>
        <message>
            <source>峰峰值</source>
            <translation>peak-to-peak</translation>
        </message>
        <message>
            <source>设置统计通道软件使能成功</source>
            <comment>switched on</comment>
            <translation>Statistics switched on</translation>
        </message>
        <message>
            <source>设置统计通道软件使能成功</source>
            <comment>switched off</comment>
            <translation>Statistics switched off</translation>
        </message>
        <message>
            <source>设置统计通道%1软件复位成功</source>
            <translation>Statistic channel %1 reset</translation>
        </message>
        <message>
            <source>设置设备所有参数成功</source>
            <translation>All device parameters saved in the controller</translation>
        </message>
    </context>
</TS>
