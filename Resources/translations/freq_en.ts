<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
    <context>
        <name>ZRQVFreqDataDlg</name>
        <message>
            <source>频率</source>
            <translation>Frequency</translation>
        </message>
        <message>
            <source>幅值</source>
            <translation>Amplitude</translation>
        </message>
        <message>
            <source>未就绪</source>
            <translation>Not ready</translation>
        </message>
        <message>
            <source>保存频谱快照至%1</source>
            <translation>Spectrum snapshot saved to %1</translation>
        </message>
        <message>
            <source>当前无数据</source>
            <translation>No data yet</translation>
        </message>
        <message>
            <source>保存频谱到%1成功</source>
            <translation>Spectrum saved to %1</translation>
        </message>
        <message>
            <source>刷新频谱</source>
            <translation>Refresh Spectrum</translation>
        </message>
        <message>
            <source>带通/带阻滤波时低频应小于高频</source>
            <translation>For band-pass or band-stop filtering the low cutoff must be below the high cutoff</translation>
        </message>
        <message>
            <source>停止刷新</source>
            <translation>Stop Refresh</translation>
        </message>
        <message>
            <source>截止频率</source>
            <translation>Cutoff Frequency</translation>
        </message>
        <message>
            <source>低频</source>
            <translation>Low Cutoff</translation>
        </message>
        <message>
            <source>高频</source>
            <translation>High Cutoff</translation>
        </message>
        <message>
            <source>截止频率应大于0</source>
            <translation>The cutoff frequency must be above 0 fs</translation>
        </message>
        <message>
            <source>时间戳(us),原始值,滤波值</source>
            <translation>Timestamp (µs),Raw Value,Filtered Value</translation>
        </message>
    </context>
    <context>
        <name>ZRQVFreqDataDlgClass</name>
        <message>
            <source>频域数据处理</source>
            <translation>Frequency Domain Analysis</translation>
        </message>
        <message>
            <source>显示点数</source>
            <translation>Display Points</translation>
        </message>
        <message>
            <source>Y轴自动</source>
            <translation>Auto Y Axis</translation>
        </message>
        <message>
            <source>原始数据</source>
            <translation>Raw Data</translation>
        </message>
        <message>
            <source>实时数据</source>
            <translation>Live Value</translation>
        </message>
        <message>
            <source>滤波数据</source>
            <translation>Filtered Data</translation>
        </message>
        <message>
            <source>频谱计算时间窗</source>
            <translation>Spectrum Window</translation>
        </message>
        <message>
            <source>宽度</source>
            <translation>Width</translation>
        </message>
        <message>
            <source>滤波</source>
            <translation>Filter</translation>
        </message>
        <message>
            <source>类型</source>
            <translation>Type</translation>
        </message>
        <message>
            <source>无</source>
            <translation>None</translation>
        </message>
        <message>
            <source>低通</source>
            <translation>Low Pass</translation>
        </message>
        <message>
            <source>高通</source>
            <translation>High Pass</translation>
        </message>
        <message>
            <source>带通</source>
            <translation>Band Pass</translation>
        </message>
        <message>
            <source>带阻</source>
            <translation>Band Stop</translation>
        </message>
        <message>
            <source>低频</source>
            <translation>Low Cutoff</translation>
        </message>
        <message>
            <source>fs</source>
            <translation>fs</translation>
        </message>
        <message>
            <source>高频</source>
            <translation>High Cutoff</translation>
        </message>
        <message>
            <source>刷新频谱时，滤波无法设置</source>
            <translation>The filter cannot be changed while the spectrum refreshes</translation>
        </message>
        <message>
            <source>峰值检测</source>
            <translation>Peak Detection</translation>
        </message>
        <message>
            <source>峰阈值</source>
            <translation>Peak Threshold</translation>
        </message>
        <message>
            <source>勾选时，如果有大于阈值的幅值，频谱停止刷新 </source>
            <translation>When checked, the spectrum stops refreshing once an amplitude exceeds the threshold </translation>
        </message>
        <message>
            <source>保存快照</source>
            <translation>Save Snapshot</translation>
        </message>
        <message>
            <source>频谱数据</source>
            <translation>Spectrum</translation>
        </message>
        <message>
            <source>保留直流分量</source>
            <translation>Keep DC</translation>
        </message>
        <message>
            <source>X轴</source>
            <translation>X Axis</translation>
        </message>
        <message>
            <source>线性坐标</source>
            <translation>Linear</translation>
        </message>
        <message>
            <source>对数坐标</source>
            <translation>Logarithmic</translation>
        </message>
        <message>
            <source>Y轴</source>
            <translation>Y Axis</translation>
        </message>
        <message>
            <source>X轴自动</source>
            <translation>Auto X Axis</translation>
        </message>
        <message>
            <source>X轴范围设置</source>
            <translation>X Axis Range</translation>
        </message>
        <message>
            <source>勾选时，X轴自动无效</source>
            <translation>When checked, Auto X Axis has no effect</translation>
        </message>
        <message>
            <source>固定区间</source>
            <translation>Fixed Range</translation>
        </message>
        <message>
            <source>起点(Hz)</source>
            <translation>Start (Hz)</translation>
        </message>
        <message>
            <source>终点(Hz)</source>
            <translation>End (Hz)</translation>
        </message>
        <message>
            <source>保存当前最新频谱</source>
            <translation>Save the latest spectrum</translation>
        </message>
        <message>
            <source>保存频谱</source>
            <translation>Save Spectrum</translation>
        </message>
        <message>
            <source>刷新频谱时，滤波方式不可修改</source>
            <translation>The filter cannot be changed while the spectrum refreshes</translation>
        </message>
        <message>
            <source>刷新频谱</source>
            <translation>Refresh Spectrum</translation>
        </message>
    </context>
    <context>
        <name>ZRQVRecordWidget</name>
        <message>
            <source>正在记录数据</source>
            <translation>Recording in progress</translation>
        </message>
    </context>
    <context>
        <name>ZRQVRecordWidgetClass</name>
        <message>
            <source>数据记录开始与停止，开始记录后会将上一次记录数据清空</source>
            <translation>Start or stop recording; starting clears the data of the previous recording</translation>
        </message>
        <message>
            <source>开始记录</source>
            <translation>Start Recording</translation>
        </message>
        <message>
            <source>清除当前已记录数据</source>
            <translation>Clear the recorded data</translation>
        </message>
        <message>
            <source>清除缓存</source>
            <translation>Clear Data</translation>
        </message>
        <message>
            <source>保存已记录数据，正在记录时不可保存</source>
            <translation>Save the recorded data; not possible while recording</translation>
        </message>
        <message>
            <source>保存数据</source>
            <translation>Save Data</translation>
        </message>
        <message>
            <source>记录点数</source>
            <translation>Recorded Points</translation>
        </message>
        <message>
            <source>最大可记录的数据点数</source>
            <translation>Maximum number of points to record</translation>
        </message>
        <message>
            <source>存储点数</source>
            <translation>Max Points</translation>
        </message>
        <message>
            <source>停止记录</source>
            <translation>Stop Recording</translation>
        </message>
    </context>
</TS>
