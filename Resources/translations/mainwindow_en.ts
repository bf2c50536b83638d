<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
    <context>
        <name>ZRQVCommSelectDlgClass</name>
        <message>
            <source>通信端口设置</source>
            <translation>Ethernet Port Setting</translation>
        </message>
        <message>
            <source>下次启动不弹出该窗口</source>
            <translation>Do not show this window at the next start</translation>
        </message>
        <message>
            <source>搜索模式</source>
            <translation>Search Mode</translation>
        </message>
        <message>
            <source>设置以太网通信端口号</source>
            <translation>Ethernet Communication Port</translation>
        </message>
        <message>
            <source>端口号</source>
            <translation>Port</translation>
        </message>
        <message>
            <source>（端口号有效范围为[1024,65535])</source>
            <translation>(valid range: [1024, 65535])</translation>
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
        <name>ZRQVMainWindow</name>
        <message>
            <source>软件版本</source>
            <translation>Software Version</translation>
        </message>
        <message>
            <source>记录数据时，选择输出数据不可用</source>
            <translation>Output data selection is unavailable while recording</translation>
        </message>
    </context>
    <context>
        <name>ZRQVMainWindowClass</name>
        <message>
            <source>Brevanta</source>
            <translation>Brevanta</translation>
        </message>
        <message>
            <source>通信端口设置</source>
            <translation>Ethernet Port</translation>
        </message>
        <message>
            <source>高级配置</source>
            <translation>Advanced Configuration</translation>
        </message>
        <message>
            <source>关于</source>
            <translation>About</translation>
        </message>
        <message>
            <source>跳转Math界面</source>
            <translation>MATH Page</translation>
        </message>
        <message>
            <source>切换语言</source>
            <translation>Language Selection</translation>
        </message>
        <message>
            <source>出厂参数检查</source>
            <translation>Factory Parameter Check</translation>
        </message>
        <message>
            <source>打印发送帧</source>
            <translation>Print Sent Frames</translation>
        </message>
        <message>
            <source>打印返回帧</source>
            <translation>Print Returned Frames</translation>
        </message>
        <message>
            <source>固件版本检查</source>
            <translation>Firmware Version Check</translation>
        </message>
        <message>
            <source>列出与计算机处于同一网段的设备</source>
            <translation>List the devices on the same network segment as your computer</translation>
        </message>
        <message>
            <source>搜索
设备</source>
            <translation>Search
Devices</translation>
        </message>
        <message>
            <source>图像采集与峰检测配置</source>
            <translation>Image Configuration</translation>
        </message>
        <message>
            <source>图像采集</source>
            <translation>Image Acquisition</translation>
        </message>
        <message>
            <source>图像截取设置</source>
            <translation>ROI Setting</translation>
        </message>
        <message>
            <source>图像起始像素</source>
            <translation>Start Pixel</translation>
        </message>
        <message>
            <source>像素数目</source>
            <translation>Number of Pixels</translation>
        </message>
        <message>
            <source>像素抽样</source>
            <translation>Pixel Sampling</translation>
        </message>
        <message>
            <source>抽样方式</source>
            <translation>Subsampling Mode</translation>
        </message>
        <message>
            <source>高分辨率模式（不抽样）</source>
            <translation>High Resolution Mode (No Subsampling)</translation>
        </message>
        <message>
            <source>高速模式（1/2）</source>
            <translation>High Speed Mode (1/2 Subsampling)</translation>
        </message>
        <message>
            <source>曝光</source>
            <translation>Exposure</translation>
        </message>
        <message>
            <source>光源开关</source>
            <translation>Laser On/Off</translation>
        </message>
        <message>
            <source>目标曝光强度%</source>
            <translation>Target Exposure Intensity (%)</translation>
        </message>
        <message>
            <source>激光衰减模式</source>
            <translation>Laser Attenuation Mode</translation>
        </message>
        <message>
            <source>曝光时间配置</source>
            <translation>Exposure Time Setting</translation>
        </message>
        <message>
            <source>曝光控制方式</source>
            <translation>Exposure Control Mode</translation>
        </message>
        <message>
            <source>手动曝光</source>
            <translation>Manual Exposure</translation>
        </message>
        <message>
            <source>自动曝光</source>
            <translation>Automatic Exposure</translation>
        </message>
        <message>
            <source>曝光时间手动设定值（us）</source>
            <translation>Manual Exposure Time (us)</translation>
        </message>
        <message>
            <source>光功率手动设定值(%)</source>
            <translation>Manual Laser Power (%)</translation>
        </message>
        <message>
            <source>自动曝光时间上限(us)</source>
            <translation>Automatic Exposure Time Upper Limit (us)</translation>
        </message>
        <message>
            <source>自动光功率上限(%)</source>
            <translation>Automatic Laser Power Upper Limit (%)</translation>
        </message>
        <message>
            <source>自动光功率下限(%)</source>
            <translation>Automatic Laser Power Lower Limit (%)</translation>
        </message>
        <message>
            <source>设置</source>
            <translation>Set</translation>
        </message>
        <message>
            <source>设置曝光时间参数</source>
            <translation>Set the exposure time parameter</translation>
        </message>
        <message>
            <source>峰设置</source>
            <translation>Peak Settings</translation>
        </message>
        <message>
            <source>峰选取模式</source>
            <translation>Peak Selection Mode</translation>
        </message>
        <message>
            <source>编号</source>
            <translation>Number</translation>
        </message>
        <message>
            <source>窗选取</source>
            <translation>Window</translation>
        </message>
        <message>
            <source>最大值</source>
            <translation>Maximum</translation>
        </message>
        <message>
            <source>最后一个峰</source>
            <translation>Last</translation>
        </message>
        <message>
            <source>期望的峰个数</source>
            <translation>Expected Number of Peaks</translation>
        </message>
        <message>
            <source>编号选择</source>
            <translation>Select Peak by Number</translation>
        </message>
        <message>
            <source>峰1编号</source>
            <translation>Index of Peak 1</translation>
        </message>
        <message>
            <source>峰2编号</source>
            <translation>Index of Peak 2</translation>
        </message>
        <message>
            <source>窗选择</source>
            <translation>Select Peak by Window</translation>
        </message>
        <message>
            <source>窗1起点</source>
            <translation>Start of Window 1</translation>
        </message>
        <message>
            <source>窗1终点</source>
            <translation>End of Window 1</translation>
        </message>
        <message>
            <source>窗2起点</source>
            <translation>Start of Window 2</translation>
        </message>
        <message>
            <source>窗2终点</source>
            <translation>End of Window 2</translation>
        </message>
        <message>
            <source>设置窗选择参数，峰选取模式为窗模式时有效</source>
            <translation>Set the peak windows; they apply when the peak selection mode is Window</translation>
        </message>
        <message>
            <source>峰检测</source>
            <translation>Peak Detection</translation>
        </message>
        <message>
            <source>峰高度</source>
            <translation>Height Threshold</translation>
        </message>
        <message>
            <source>峰锐度</source>
            <translation>Sharpness Threshold</translation>
        </message>
        <message>
            <source>峰最小间距/像素</source>
            <translation>Min. Spacing (px)</translation>
        </message>
        <message>
            <source>测量设置</source>
            <translation>Measurement Configuration</translation>
        </message>
        <message>
            <source>采集设置</source>
            <translation>Data Acquisition</translation>
        </message>
        <message>
            <source>采样间隔</source>
            <translation>Sampling Interval</translation>
        </message>
        <message>
            <source>滤波顺序：中值=&gt;频域=&gt;滑动平均</source>
            <translation>Filter Order: Median → Frequency Domain → Moving Average</translation>
        </message>
        <message>
            <source>中值滤波宽度</source>
            <translation>Median Filter Width</translation>
        </message>
        <message>
            <source>频域滤波</source>
            <translation>Frequency Domain Filter</translation>
        </message>
        <message>
            <source>无滤波</source>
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
            <source>截止频率</source>
            <translation>Cutoff Frequency</translation>
        </message>
        <message>
            <source>滑动平均滤波窗宽</source>
            <translation>Moving Average Filter Width</translation>
        </message>
        <message>
            <source>无效数据处理</source>
            <translation>Invalid Data Handling</translation>
        </message>
        <message>
            <source>保持点数</source>
            <translation>Holding Points</translation>
        </message>
        <message>
            <source>忽略以下情况，数据仍为有效：</source>
            <translation>Data Stay Valid Despite:</translation>
        </message>
        <message>
            <source>峰饱和（光强过曝）</source>
            <translation>Peak Saturated</translation>
        </message>
        <message>
            <source>与设置的期望峰个数不一致</source>
            <translation>Unexpected Number of Peaks</translation>
        </message>
        <message>
            <source>点击设置无效数据处理参数</source>
            <translation>Click to set the invalid data handling</translation>
        </message>
        <message>
            <source>数据修正</source>
            <translation>Data Correction</translation>
        </message>
        <message>
            <source>距离修正</source>
            <translation>Distance Correction</translation>
        </message>
        <message>
            <source>映射斜率</source>
            <translation>Mapping Slope</translation>
        </message>
        <message>
            <source>映射偏置</source>
            <translation>Mapping Offset</translation>
        </message>
        <message>
            <source>清零</source>
            <translation>Zero Point</translation>
        </message>
        <message>
            <source>置零</source>
            <translation>Set Zero</translation>
        </message>
        <message>
            <source>厚度修正</source>
            <translation>Thickness Correction</translation>
        </message>
        <message>
            <source>温度</source>
            <translation>Temperature</translation>
        </message>
        <message>
            <source>温度补偿/(nm/℃)</source>
            <translation>Temperature Compensation (nm/℃)</translation>
        </message>
        <message>
            <source>统计</source>
            <translation>Statistics</translation>
        </message>
        <message>
            <source>统计通道设置</source>
            <translation>Statistic Channel Settings</translation>
        </message>
        <message>
            <source>通道1</source>
            <translation>Channel 1</translation>
        </message>
        <message>
            <source>统计使能</source>
            <translation>Enabled</translation>
        </message>
        <message>
            <source>数据源</source>
            <translation>Data Source</translation>
        </message>
        <message>
            <source>位置1</source>
            <translation>Peak 1 Distance</translation>
        </message>
        <message>
            <source>位置2</source>
            <translation>Peak 2 Distance</translation>
        </message>
        <message>
            <source>厚度</source>
            <translation>Thickness</translation>
        </message>
        <message>
            <source>统计类型</source>
            <translation>Statistic Type</translation>
        </message>
        <message>
            <source>最小值</source>
            <translation>Minimum</translation>
        </message>
        <message>
            <source>峰峰值</source>
            <translation>Peak-Peak</translation>
        </message>
        <message>
            <source>统计复位</source>
            <translation>Reset Statistic</translation>
        </message>
        <message>
            <source>通道2</source>
            <translation>Channel 2</translation>
        </message>
        <message>
            <source>数据类型</source>
            <translation>Statistic Type</translation>
        </message>
        <message>
            <source>时域抽样</source>
            <translation>Downsampling</translation>
        </message>
        <message>
            <source>时域数据抽样</source>
            <translation>Downsampling</translation>
        </message>
        <message>
            <source>抽样比例</source>
            <translation>Factor</translation>
        </message>
        <message>
            <source>无</source>
            <translation>None</translation>
        </message>
        <message>
            <source>最近相邻点</source>
            <translation>Nearest</translation>
        </message>
        <message>
            <source>平均值</source>
            <translation>Average</translation>
        </message>
        <message>
            <source>采样编号</source>
            <translation>Sample Number</translation>
        </message>
        <message>
            <source>采样编号清零</source>
            <translation>Reset</translation>
        </message>
        <message>
            <source>采样编号重新从0开始计数</source>
            <translation>The sample number restarts from 0</translation>
        </message>
        <message>
            <source>时间戳</source>
            <translation>Timestamp</translation>
        </message>
        <message>
            <source>时间戳复位</source>
            <translation>Reset</translation>
        </message>
        <message>
            <source>时间码重新从0开始计数</source>
            <translation>The timestamp restarts from 0</translation>
        </message>
        <message>
            <source>写入所有参数到Flash</source>
            <translation>Write Parameters to Flash</translation>
        </message>
        <message>
            <source>从设备读取所有参数</source>
            <translation>Read Parameters from Device</translation>
        </message>
        <message>
            <source>原始图像</source>
            <translation>Raw Image</translation>
        </message>
        <message>
            <source>滤波图像</source>
            <translation>Filtered Image</translation>
        </message>
        <message>
            <source>锐度图像</source>
            <translation>Sharpness Image</translation>
        </message>
        <message>
            <source>量程显示模式</source>
            <translation>Range Display Mode</translation>
        </message>
        <message>
            <source>像素</source>
            <translation>Pixel</translation>
        </message>
        <message>
            <source>距离</source>
            <translation>Distance</translation>
        </message>
        <message>
            <source>量程起点</source>
            <translation>Range Start</translation>
        </message>
        <message>
            <source>量程终点</source>
            <translation>Range End</translation>
        </message>
        <message>
            <source>当前峰数目：</source>
            <translation>Current Peak Count:</translation>
        </message>
        <message>
            <source>窗口宽度</source>
            <translation>Window Width</translation>
        </message>
        <message>
            <source>阈值</source>
            <translation>Threshold</translation>
        </message>
        <message>
            <source>方差</source>
            <translation>Variance</translation>
        </message>
        <message>
            <source>均值</source>
            <translation>Mean</translation>
        </message>
        <message>
            <source>幅值</source>
            <translation>Amplitude</translation>
        </message>
        <message>
            <source>刷新图像</source>
            <translation>Refresh Image</translation>
        </message>
        <message>
            <source>刷新图像时，有可能导致连续测量时丢数据</source>
            <translation>Refreshing the image may lose data during continuous measurement</translation>
        </message>
        <message>
            <source>锐度阈值</source>
            <translation>Show Sharpness Threshold</translation>
        </message>
        <message>
            <source>峰高阈值</source>
            <translation>Show Height Threshold</translation>
        </message>
        <message>
            <source>Y轴自动</source>
            <translation>Auto Y Axis</translation>
        </message>
        <message>
            <source>X轴自动</source>
            <translation>Auto X Axis</translation>
        </message>
        <message>
            <source>量程起终点</source>
            <translation>Range Start/End</translation>
        </message>
        <message>
            <source>暗校准</source>
            <translation>Dark Calibration</translation>
        </message>
        <message>
            <source>实时数据</source>
            <translation>Real-Time Data</translation>
        </message>
        <message>
            <source>时间戳（s)</source>
            <translation>Timestamp (s)</translation>
        </message>
        <message>
            <source>位置1（mm)</source>
            <translation>Peak 1 Distance (mm)</translation>
        </message>
        <message>
            <source>位置2（mm)</source>
            <translation>Peak 2 Distance (mm)</translation>
        </message>
        <message>
            <source>厚度（mm)</source>
            <translation>Thickness (mm)</translation>
        </message>
        <message>
            <source>统计1（mm)</source>
            <translation>Statistic 1 (mm)</translation>
        </message>
        <message>
            <source>比较器输出1</source>
            <translation>Comparator 1</translation>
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
            <source>激光功率(%)</source>
            <translation>Laser Power (%)</translation>
        </message>
        <message>
            <source>曝光时间（us)</source>
            <translation>Exposure Time (us)</translation>
        </message>
        <message>
            <source>温度(℃)</source>
            <translation>Temperature (℃)</translation>
        </message>
        <message>
            <source>统计2（mm)</source>
            <translation>Statistic 2 (mm)</translation>
        </message>
        <message>
            <source>比较器输出2</source>
            <translation>Comparator 2</translation>
        </message>
        <message>
            <source>选择输出数据</source>
            <translation>Select Output Data</translation>
        </message>
        <message>
            <source>选择当前打算采集的数据类型</source>
            <translation>Select the type of data you intend to collect</translation>
        </message>
        <message>
            <source>当前数据</source>
            <translation>Current Data Type</translation>
        </message>
        <message>
            <source>当前数据显示</source>
            <translation>Current Data Display</translation>
        </message>
        <message>
            <source>测厚配置</source>
            <translation>Thickness Measurement Setting</translation>
        </message>
        <message>
            <source>频域数据分析</source>
            <translation>Frequency Domain Analysis</translation>
        </message>
        <message>
            <source>查看警告信息</source>
            <translation>Check Warning Info</translation>
        </message>
        <message>
            <source>MATH标定</source>
            <translation>MATH Calibration</translation>
        </message>
        <message>
            <source>测量方式</source>
            <translation>Measuring Method</translation>
        </message>
        <message>
            <source>对射测厚</source>
            <translation>Opposed Thickness</translation>
        </message>
        <message>
            <source>同侧测高</source>
            <translation>Same-Side Height</translation>
        </message>
        <message>
            <source>量块厚度</source>
            <translation>Gauge Thickness</translation>
        </message>
        <message>
            <source>标定</source>
            <translation>Calibration</translation>
        </message>
        <message>
            <source>计算方法</source>
            <translation>Computing Method</translation>
        </message>
        <message>
            <source>运算测量结果 = </source>
            <translation>Measuring Result =</translation>
        </message>
        <message>
            <source>探头1数据</source>
            <translation>Probe 1 Data</translation>
        </message>
        <message>
            <source>探头2数据</source>
            <translation>Probe 2 Data</translation>
        </message>
        <message>
            <source>抗干扰</source>
            <translation>Anti-interference</translation>
        </message>
        <message>
            <source>探头1</source>
            <translation>Probe 1</translation>
        </message>
        <message>
            <source>探头2</source>
            <translation>Probe 2</translation>
        </message>
        <message>
            <source>MATH</source>
            <translation>MATH</translation>
        </message>
        <message>
            <source>刷新数据</source>
            <translation>Refresh Data</translation>
        </message>
        <message>
            <source>连续测量开始与停止，如果需要记录并保存测量数据，应停止刷新图像</source>
            <translation>Start or stop continuous measurement. To record and save the measured data, stop refreshing the image</translation>
        </message>
        <message>
            <source>开始统计</source>
            <translation>Start Statistics</translation>
        </message>
        <message>
            <source>显示点数</source>
            <translation>Display Points</translation>
        </message>
        <message>
            <source>清空图像</source>
            <translation>Clear</translation>
        </message>
        <message>
            <source>清空图窗数据</source>
            <translation>Clear Plot</translation>
        </message>
        <message>
            <source>保存图像</source>
            <translation>Save</translation>
        </message>
        <message>
            <source>显示设置</source>
            <translation>Display Settings</translation>
        </message>
        <message>
            <source>新建窗口</source>
            <translation>New Window</translation>
        </message>
        <message>
            <source>默认布局</source>
            <translation>Default Layout</translation>
        </message>
        <message>
            <source>保存数据源选择</source>
            <translation>Save Data Source Selection</translation>
        </message>
        <message>
            <source>已连接设备</source>
            <translation>Connected Devices</translation>
        </message>
        <message>
            <source>删除窗口</source>
            <translation>Delete Window</translation>
        </message>
    </context>
    <context>
        <name>ZRQVSearchModeDlgClass</name>
        <message>
            <source>搜索模式</source>
            <translation>Search Mode</translation>
        </message>
        <message>
            <source>广播</source>
            <translation>Broadcast</translation>
        </message>
        <message>
            <source>点对点</source>
            <translation>Point-to-point</translation>
        </message>
        <message>
            <source>待搜索设备地址</source>
            <translation>Device Addresses to Search</translation>
        </message>
        <message>
            <source>本地IP地址绑定</source>
            <translation>Local IP Address Binding</translation>
        </message>
        <message>
            <source>使用默认地址</source>
            <translation>Use Default Address</translation>
        </message>
        <message>
            <source>绑定固定地址</source>
            <translation>Bind Fixed Address</translation>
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
</TS>
