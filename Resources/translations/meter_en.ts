<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
    <context>
        <name>ZRQVAnalogCalibDlg</name>
        <message>
            <source>关闭串口</source>
            <translation>Close port</translation>
        </message>
        <message>
            <source>打开串口</source>
            <translation>Open port</translation>
        </message>
        <message>
            <source>停止采样</source>
            <translation>Stop sampling</translation>
        </message>
        <message>
            <source>采样拟合</source>
            <translation>Sample and fit</translation>
        </message>
        <message>
            <source>停止验证</source>
            <translation>Stop verification</translation>
        </message>
        <message>
            <source>开始验证</source>
            <translation>Start verification</translation>
        </message>
        <message>
            <source>验证</source>
            <translation>Verify</translation>
        </message>
        <message>
            <source>模拟通道修正值写入</source>
            <translation>analog channel correction values</translation>
        </message>
        <message>
            <source>模拟通道手动设定数值</source>
            <translation>analog channel manual value</translation>
        </message>
        <message>
            <source>电表端口COM%1打开失败</source>
            <translation>Could not open the meter port COM%1</translation>
        </message>
        <message>
            <source>电表未打开</source>
            <translation>Meter not open</translation>
        </message>
        <message>
            <source>步进间隔须大于0</source>
            <translation>The step must be greater than 0</translation>
        </message>
        <message>
            <source>扫描起点须小于扫描终点</source>
            <translation>The scan start must be below the scan end</translation>
        </message>
        <message>
            <source>恢复手动设定失败</source>
            <translation>Restoring the manual setting failed</translation>
        </message>
        <message>
            <source>恢复模拟输出设置失败</source>
            <translation>Restoring the analog output setting failed</translation>
        </message>
        <message>
            <source>重置模拟输出失败</source>
            <translation>Resetting the analog output failed</translation>
        </message>
        <message>
            <source>重置模拟偏置和斜率失败</source>
            <translation>Resetting the analog offset and slope failed</translation>
        </message>
        <message>
            <source>打开手动开关失败</source>
            <translation>Switching manual control on failed</translation>
        </message>
        <message>
            <source>校准完成</source>
            <translation>Calibration done</translation>
        </message>
        <message>
            <source>未搜索到有效输出范围</source>
            <translation>No valid output range found</translation>
        </message>
        <message>
            <source>有效数据点不足，未生成修正值</source>
            <translation>Too few valid points: no correction values proposed</translation>
        </message>
        <message>
            <source>直线方程为：y = %1x+%2</source>
            <translation>Line equation: y = %1x+%2</translation>
        </message>
        <message>
            <source>读取修正值失败，验证中止</source>
            <translation>Reading the correction values failed: verification stopped</translation>
        </message>
        <message>
            <source>设定值: %1, 测量值: %2, 偏差: %3</source>
            <translation>Set value: %1, measured value: %2, deviation: %3</translation>
        </message>
        <message>
            <source>开启</source>
            <translation>On</translation>
        </message>
        <message>
            <source>关闭</source>
            <translation>Off</translation>
        </message>
    </context>
    <context>
        <name>ZRQVAnalogCalibDlgClass</name>
        <message>
            <source>模拟标定</source>
            <translation>Analog calibration</translation>
        </message>
        <message>
            <source>电表连接</source>
            <translation>Meter connection</translation>
        </message>
        <message>
            <source>电表端口</source>
            <translation>Meter port</translation>
        </message>
        <message>
            <source>打开串口</source>
            <translation>Open port</translation>
        </message>
        <message>
            <source>波特率</source>
            <translation>Baud rate</translation>
        </message>
        <message>
            <source>采样类型</source>
            <translation>Sample type</translation>
        </message>
        <message>
            <source>电压</source>
            <translation>Voltage</translation>
        </message>
        <message>
            <source>电流</source>
            <translation>Current</translation>
        </message>
        <message>
            <source>电量测量值</source>
            <translation>Measured value</translation>
        </message>
        <message>
            <source>读取电表值</source>
            <translation>Read meter</translation>
        </message>
        <message>
            <source>模拟通道选择</source>
            <translation>Analog channel selection</translation>
        </message>
        <message>
            <source>当前通道</source>
            <translation>Channel</translation>
        </message>
        <message>
            <source>线性标定</source>
            <translation>Linear calibration</translation>
        </message>
        <message>
            <source>输出范围</source>
            <translation>Output range</translation>
        </message>
        <message>
            <source>修正斜率</source>
            <translation>Correction slope</translation>
        </message>
        <message>
            <source>修正偏置</source>
            <translation>Correction offset</translation>
        </message>
        <message>
            <source>设置</source>
            <translation>Set</translation>
        </message>
        <message>
            <source>写固定值</source>
            <translation>Write fixed value</translation>
        </message>
        <message>
            <source>手动控制开关</source>
            <translation>Manual control</translation>
        </message>
        <message>
            <source>DAC设定值</source>
            <translation>DAC set value</translation>
        </message>
        <message>
            <source>扫描采样</source>
            <translation>Scan sampling</translation>
        </message>
        <message>
            <source>扫描起点</source>
            <translation>Scan start</translation>
        </message>
        <message>
            <source>扫描终点</source>
            <translation>Scan end</translation>
        </message>
        <message>
            <source>步进间隔</source>
            <translation>Step</translation>
        </message>
        <message>
            <source>采样拟合</source>
            <translation>Sample and fit</translation>
        </message>
        <message>
            <source>曲线</source>
            <translation>Curve</translation>
        </message>
        <message>
            <source>清除曲线</source>
            <translation>Clear curve</translation>
        </message>
        <message>
            <source>X轴自动</source>
            <translation>Auto X axis</translation>
        </message>
        <message>
            <source>Y轴自动</source>
            <translation>Auto Y axis</translation>
        </message>
        <message>
            <source>标定结果验证</source>
            <translation>Verification of the calibration</translation>
        </message>
        <message>
            <source>验证点数</source>
            <translation>Verification points</translation>
        </message>
        <message>
            <source>验证</source>
            <translation>Verify</translation>
        </message>
    </context>
</TS>
