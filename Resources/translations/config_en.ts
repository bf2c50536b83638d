<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
    <context>
        <name>ZRQVConfigDlg</name>
        <message>
            <source>确定</source>
            <translation>Confirm</translation>
        </message>
        <message>
            <source>取消</source>
            <translation>Cancel</translation>
        </message>
        <message>
            <source>当前设备: %1</source>
            <translation>Current device: %1</translation>
        </message>
        <message>
            <source>无</source>
            <translation>None</translation>
        </message>
        <message>
            <source>设备网络参数</source>
            <translation>device network parameters</translation>
        </message>
        <message>
            <source>IP地址、子网掩码和网关的每一段都须填写0到255之间的数字</source>
            <translation>Every part of the IP address, subnet mask and gateway must be a number from 0 to 255</translation>
        </message>
        <message>
            <source>设置%1成功，写入所有参数到Flash后，断电重启生效</source>
            <translation>Set %1 successfully. The setting takes effect after all parameters are written to flash and the device is switched off and on again</translation>
        </message>
        <message>
            <source>开启</source>
            <translation>On</translation>
        </message>
        <message>
            <source>关闭</source>
            <translation>Off</translation>
        </message>
        <message>
            <source>保存配置</source>
            <translation>Save the configuration</translation>
        </message>
        <message>
            <source>从文件读取配置后，可能会对当前测量产生影响，确认继续？</source>
            <translation>Reading the configuration from a file may affect the current measurement. Continue?</translation>
        </message>
        <message>
            <source>打开配置</source>
            <translation>Open Configuration File</translation>
        </message>
        <message>
            <source>恢复出厂设置后，可能会对当前测量产生影响，确认继续？</source>
            <translation>Restoring the factory settings may affect the current measurement. Continue?</translation>
        </message>
        <message>
            <source>设备唯一识别号须为十进制整数</source>
            <translation>The device unique identification number must be a decimal integer</translation>
        </message>
        <message>
            <source>设置之后，设备ID将发生改变，确定设置</source>
            <translation>After this the device ID changes. Set it?</translation>
        </message>
        <message>
            <source>映射终点与映射起点之差应大于%1mm</source>
            <translation>The map end must differ from the map start by more than %1 mm</translation>
        </message>
        <message>
            <source>比较器下限应不大于上限</source>
            <translation>The comparator lower limit must not exceed the upper limit</translation>
        </message>
        <message>
            <source>单通道光谱共焦控制器</source>
            <translation>Single-channel spectral confocal controller</translation>
        </message>
        <message>
            <source>双通道光谱共焦控制器</source>
            <translation>Dual-channel spectral confocal controller</translation>
        </message>
        <message>
            <source>三角激光控制器</source>
            <translation>Laser triangulation controller</translation>
        </message>
        <message>
            <source>光谱共焦</source>
            <translation>Spectral confocal</translation>
        </message>
        <message>
            <source>三角激光</source>
            <translation>Laser triangulation</translation>
        </message>
        <message>
            <source>标准</source>
            <translation>Standard</translation>
        </message>
        <message>
            <source>宽光点</source>
            <translation>Wide spot</translation>
        </message>
        <message>
            <source>以太网版</source>
            <translation>Ethernet</translation>
        </message>
        <message>
            <source>径向出光</source>
            <translation>Radial beam</translation>
        </message>
        <message>
            <source>模拟量</source>
            <translation>Analog</translation>
        </message>
        <message>
            <source>模拟量+宽光点</source>
            <translation>Analog + wide spot</translation>
        </message>
        <message>
            <source>模拟量+以太网</source>
            <translation>Analog + Ethernet</translation>
        </message>
        <message>
            <source>宽光点+以太网</source>
            <translation>Wide spot + Ethernet</translation>
        </message>
        <message>
            <source>宽光点+以太网+模拟量</source>
            <translation>Wide spot + Ethernet + analog</translation>
        </message>
        <message>
            <source>设备序列号及版本信息</source>
            <translation>device serial number and version information</translation>
        </message>
        <message>
            <source>设置RS485终结电阻使能状态为开启成功</source>
            <translation>RS-485 termination resistor switched on</translation>
        </message>
        <message>
            <source>设置RS485终结电阻使能状态为关闭成功</source>
            <translation>RS-485 termination resistor switched off</translation>
        </message>
        <message>
            <source>设置保存配置到%1成功</source>
            <translation>Configuration saved to %1</translation>
        </message>
        <message>
            <source>设置从文件读取配置到设备并固化到设备中成功</source>
            <translation>Configuration read from file to device and saved to flash: done</translation>
        </message>
        <message>
            <source>设置从文件读取配置到设备成功</source>
            <translation>Configuration read from file to device: done</translation>
        </message>
        <message>
            <source>设置恢复出厂设置并固化到设备中成功</source>
            <translation>Factory settings restored and saved to flash</translation>
        </message>
        <message>
            <source>设置恢复出厂设置成功</source>
            <translation>Factory settings restored</translation>
        </message>
        <message>
            <source>设置SYNC触发计数复位成功</source>
            <translation>SYNC trigger counter reset: done</translation>
        </message>
        <message>
            <source>设置安装方式成功</source>
            <translation>Installation method set</translation>
        </message>
        <message>
            <source>安装方式为%1</source>
            <translation>Installation method set to %1</translation>
        </message>
        <message>
            <source>垂直安装</source>
            <translation>perpendicular</translation>
        </message>
        <message>
            <source>反射安装</source>
            <translation>reflective</translation>
        </message>
        <message>
            <source>IP地址:%1,网关:%2,子网掩码:%3</source>
            <translation>IP address: %1, gateway: %2, subnet mask: %3</translation>
        </message>
        <message>
            <source>设置Modbus从机地址成功</source>
            <translation>Modbus slave address set</translation>
        </message>
        <message>
            <source>Modbus从机地址为%1</source>
            <translation>Modbus slave address set to %1</translation>
        </message>
        <message>
            <source>设置波特率成功</source>
            <translation>Baud rate set</translation>
        </message>
        <message>
            <source>波特率为%1</source>
            <translation>Baud rate set to %1</translation>
        </message>
        <message>
            <source>设置设备唯一识别号成功</source>
            <translation>Device unique identification number set</translation>
        </message>
        <message>
            <source>设置设备序列号及版本信息成功</source>
            <translation>Device serial number and version information written</translation>
        </message>
        <message>
            <source>设置过曝阈值设定成功</source>
            <translation>Overexposure threshold set</translation>
        </message>
        <message>
            <source>过曝阈值设定为%1</source>
            <translation>Overexposure threshold set to %1</translation>
        </message>
        <message>
            <source>设置NPN及LED手动控制成功</source>
            <translation>NPN outputs and LEDs set by hand</translation>
        </message>
        <message>
            <source>设置NPN输入功能选择成功</source>
            <translation>NPN input function set</translation>
        </message>
        <message>
            <source>NPN输入功能选择为%1</source>
            <translation>NPN input function set to %1</translation>
        </message>
        <message>
            <source>不使用</source>
            <translation>not used</translation>
        </message>
        <message>
            <source>激光使能</source>
            <translation>laser enable</translation>
        </message>
        <message>
            <source>触发</source>
            <translation>trigger</translation>
        </message>
        <message>
            <source>统计使能</source>
            <translation>statistics enable</translation>
        </message>
        <message>
            <source>设置NPN输入触发功能参数配置成功</source>
            <translation>NPN input trigger parameters set</translation>
        </message>
        <message>
            <source>NPN输入触发功能参数配置为触发模式:%1,极性:%2,边沿触发单次触发点数:%3,输入滤波宽度:%4</source>
            <translation>NPN input trigger parameters set: trigger mode: %1, polarity: %2, samples per edge: %3, input filter width: %4</translation>
        </message>
        <message>
            <source>边沿触发模式</source>
            <translation>edge trigger</translation>
        </message>
        <message>
            <source>电平触发模式</source>
            <translation>level trigger</translation>
        </message>
        <message>
            <source>低电平有效</source>
            <translation>active low</translation>
        </message>
        <message>
            <source>高电平有效</source>
            <translation>active high</translation>
        </message>
        <message>
            <source>设置NPN输出通道%1功能配置成功</source>
            <translation>NPN output channel %1 function set</translation>
        </message>
        <message>
            <source>NPN输出通道%1功能配置为%2</source>
            <translation>NPN output channel %1 function set to %2</translation>
        </message>
        <message>
            <source>作为比较器输出</source>
            <translation>comparator output</translation>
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
            <source>统计1</source>
            <translation>Statistic 1</translation>
        </message>
        <message>
            <source>统计2</source>
            <translation>Statistic 2</translation>
        </message>
        <message>
            <source>设置模拟输出配置成功</source>
            <translation>Analog output set</translation>
        </message>
        <message>
            <source>模拟输出配置为模拟输出使能:%1,模拟量输出范围:%2,数据来源:%3,映射距离起点:%4,映射距离终点:%5,测量数据为无效值时的模拟量输出:%6</source>
            <translation>Analog output set: output: %1, range: %2, data source: %3, map start: %4, map end: %5, output for invalid data: %6</translation>
        </message>
        <message>
            <source>输出最小值</source>
            <translation>minimum</translation>
        </message>
        <message>
            <source>输出最大值</source>
            <translation>maximum</translation>
        </message>
        <message>
            <source>设置比较器通道%1参数成功</source>
            <translation>Comparator channel %1 parameters set</translation>
        </message>
        <message>
            <source>比较器通道%1参数为比较器数据源:%2,上限:%3,上限滞回:%4,下限:%5,下限滞回:%6</source>
            <translation>Comparator channel %1 parameters set: data source: %2, upper limit: %3, upper hysteresis: %4, lower limit: %5, lower hysteresis: %6</translation>
        </message>
        <message>
            <source>设置比较器%1通道使能成功</source>
            <translation>Comparator %1 enable condition set</translation>
        </message>
        <message>
            <source>比较器%1通道使能为比较器使能条件:%2,比较器使用时输出的极性:%3</source>
            <translation>Comparator %1 enable condition set: condition: %2, output polarity: %3</translation>
        </message>
        <message>
            <source>超下限使能</source>
            <translation>below the lower limit</translation>
        </message>
        <message>
            <source>超上限使能</source>
            <translation>above the upper limit</translation>
        </message>
        <message>
            <source>超上限超下限均使能</source>
            <translation>above the upper or below the lower limit</translation>
        </message>
        <message>
            <source>正向</source>
            <translation>normal</translation>
        </message>
        <message>
            <source>反向</source>
            <translation>inverted</translation>
        </message>
        <message>
            <source>设置通道%1数字输出保持时间成功</source>
            <translation>Channel %1 digital output hold time set</translation>
        </message>
        <message>
            <source>通道%1数字输出保持时间为%2</source>
            <translation>Channel %1 digital output hold time set to %2 ms</translation>
        </message>
        <message>
            <source>设置SYNC触发源成功</source>
            <translation>SYNC trigger source set</translation>
        </message>
        <message>
            <source>SYNC触发源为%1</source>
            <translation>SYNC trigger source set to %1</translation>
        </message>
        <message>
            <source>内部触发</source>
            <translation>internal trigger</translation>
        </message>
        <message>
            <source>SYNC高速计数</source>
            <translation>SYNC high-speed count</translation>
        </message>
        <message>
            <source>NPN输入</source>
            <translation>NPN input</translation>
        </message>
        <message>
            <source>设置SYNC端口终结电阻使能成功</source>
            <comment>switched on</comment>
            <translation>SYNC port termination resistor switched on</translation>
        </message>
        <message>
            <source>设置SYNC端口终结电阻使能成功</source>
            <comment>switched off</comment>
            <translation>SYNC port termination resistor switched off</translation>
        </message>
        <message>
            <source>SYNC端口终结电阻使能为开启</source>
            <translation>SYNC port termination resistor switched on</translation>
        </message>
        <message>
            <source>SYNC端口终结电阻使能为关闭</source>
            <translation>SYNC port termination resistor switched off</translation>
        </message>
        <message>
            <source>设置SYNC使用用途成功</source>
            <translation>SYNC port mode set</translation>
        </message>
        <message>
            <source>SYNC使用用途为%1</source>
            <translation>SYNC port mode set to %1</translation>
        </message>
        <message>
            <source>用户触发输入</source>
            <translation>user trigger input</translation>
        </message>
        <message>
            <source>作为协议从机</source>
            <translation>protocol slave</translation>
        </message>
        <message>
            <source>作为协议主机</source>
            <translation>protocol host</translation>
        </message>
        <message>
            <source>设置SYNC高速计数参数配置成功</source>
            <translation>SYNC high-speed count parameters set</translation>
        </message>
        <message>
            <source>SYNC高速计数参数配置为抽稀系数:%1,滤波宽度:%2,触发有效电平:%3</source>
            <translation>SYNC high-speed count parameters set: down-sampling factor: %1, filter width: %2, active level: %3</translation>
        </message>
        <message>
            <source>低电平或下降沿触发</source>
            <translation>low level or falling edge</translation>
        </message>
        <message>
            <source>高电平或上升沿触发</source>
            <translation>high level or rising edge</translation>
        </message>
        <message>
            <source>设置sync用于多机同步协议主机时的间隔采样节拍数成功</source>
            <translation>Number of ticks as host of the multi-device protocol set</translation>
        </message>
        <message>
            <source>设置间隔采样时本机所在的节拍数成功</source>
            <translation>Tick of this device in interleaved sampling set</translation>
        </message>
        <message>
            <source>设置sync用于多机同步协议主机时的数据选择成功</source>
            <translation>Data sent as host of the multi-device protocol set</translation>
        </message>
        <message>
            <source>设置sync主机时输出测量数据类型成功</source>
            <translation>Measurement type sent as SYNC host set</translation>
        </message>
        <message>
            <source>设置sync从机时距离2测量数据来源成功</source>
            <translation>Source of distance 2 as SYNC slave set</translation>
        </message>
        <message>
            <source>设置MATH符号成功</source>
            <translation>MATH signs set</translation>
        </message>
    </context>
    <context>
        <name>ZRQVConfigDlgClass</name>
        <message>
            <source>高级配置(设备编号2022001）</source>
            <translation>Advanced Configuration</translation>
        </message>
        <message>
            <source>通信配置</source>
            <translation>Communication</translation>
        </message>
        <message>
            <source>版本信息</source>
            <translation>Version Info</translation>
        </message>
        <message>
            <source>硬件版本:</source>
            <translation>Hardware Version:</translation>
        </message>
        <message>
            <source>固件版本:</source>
            <translation>Firmware Version:</translation>
        </message>
        <message>
            <source>CMOS型号:</source>
            <translation>CMOS Model:</translation>
        </message>
        <message>
            <source>设备识别号:</source>
            <translation>Device Identification Number:</translation>
        </message>
        <message>
            <source>设备网络配置</source>
            <translation>Device Network Configuration</translation>
        </message>
        <message>
            <source>IP地址</source>
            <translation>IP Address</translation>
        </message>
        <message>
            <source>子网掩码</source>
            <translation>Subnet Mask</translation>
        </message>
        <message>
            <source>网关</source>
            <translation>Gateway</translation>
        </message>
        <message>
            <source>设置</source>
            <translation>Set</translation>
        </message>
        <message>
            <source>设置当前选择设备的以太网参数</source>
            <translation>Set the Ethernet parameters of the selected device</translation>
        </message>
        <message>
            <source>读取</source>
            <translation>Read</translation>
        </message>
        <message>
            <source>Modbus设置</source>
            <translation>Modbus Settings</translation>
        </message>
        <message>
            <source>从机地址</source>
            <translation>Slave Address</translation>
        </message>
        <message>
            <source>波特率配置</source>
            <translation>Baud Rate</translation>
        </message>
        <message>
            <source>485终结电阻使能</source>
            <translation>RS-485 Termination Resistor Enable</translation>
        </message>
        <message>
            <source>使能状态</source>
            <translation>Enabled</translation>
        </message>
        <message>
            <source>触发配置</source>
            <translation>Trigger</translation>
        </message>
        <message>
            <source>采集触发源</source>
            <translation>Acquisition Trigger Source</translation>
        </message>
        <message>
            <source>内部触发</source>
            <translation>Internal</translation>
        </message>
        <message>
            <source>SYNC高速计数</source>
            <translation>SYNC High-Speed Count</translation>
        </message>
        <message>
            <source>NPN输入</source>
            <translation>NPN Input</translation>
        </message>
        <message>
            <source>SYNC端口配置项</source>
            <translation>SYNC Port Configuration</translation>
        </message>
        <message>
            <source>端口终结电阻使能</source>
            <translation>Port Termination Resistor</translation>
        </message>
        <message>
            <source>端口使用用途</source>
            <translation>Port Mode</translation>
        </message>
        <message>
            <source>不使用</source>
            <translation>Not Used</translation>
        </message>
        <message>
            <source>作为协议从机</source>
            <translation>Protocol Slave</translation>
        </message>
        <message>
            <source>作为协议主机</source>
            <translation>Protocol Host</translation>
        </message>
        <message>
            <source>SYNC高速计数参数配置</source>
            <translation>SYNC High-Speed Count Parameters</translation>
        </message>
        <message>
            <source>抽稀比例</source>
            <translation>Down-Sampling Factor</translation>
        </message>
        <message>
            <source>滤波宽度</source>
            <translation>Filter Width</translation>
        </message>
        <message>
            <source>信号有效电平</source>
            <translation>Valid Signal Level</translation>
        </message>
        <message>
            <source>下降沿/低电平</source>
            <translation>Falling Edge / Low Level</translation>
        </message>
        <message>
            <source>上升沿/高电平</source>
            <translation>Rising Edge / High Level</translation>
        </message>
        <message>
            <source>SYNC触发计数复位</source>
            <translation>SYNC Trigger Counter Reset</translation>
        </message>
        <message>
            <source>复位</source>
            <translation>Reset</translation>
        </message>
        <message>
            <source>SYNC多机同步</source>
            <translation>SYNC Multi-Device Synchronisation</translation>
        </message>
        <message>
            <source>作为SYNC主机时的交替曝光节拍数</source>
            <translation>Alternating exposure ticks as SYNC host</translation>
        </message>
        <message>
            <source>本机所在的节拍数</source>
            <translation>Tick of this device</translation>
        </message>
        <message>
            <source>SYNC主机配置</source>
            <translation>SYNC Host Configuration</translation>
        </message>
        <message>
            <source>主机发送数据选择</source>
            <translation>Host sends</translation>
        </message>
        <message>
            <source>采样编号</source>
            <translation>Sample Number</translation>
        </message>
        <message>
            <source>时间戳</source>
            <translation>Timestamp</translation>
        </message>
        <message>
            <source>测量数据</source>
            <translation>Measurement Data</translation>
        </message>
        <message>
            <source>主机测量数据类型选择</source>
            <translation>Host measurement</translation>
        </message>
        <message>
            <source>位置1</source>
            <translation>Distance 1</translation>
        </message>
        <message>
            <source>位置2</source>
            <translation>Distance 2</translation>
        </message>
        <message>
            <source>厚度</source>
            <translation>Thickness</translation>
        </message>
        <message>
            <source>SYNC从机配置</source>
            <translation>SYNC Slave Configuration</translation>
        </message>
        <message>
            <source>MATH符号</source>
            <translation>MATH Sign</translation>
        </message>
        <message>
            <source>从机距离2数据选择</source>
            <translation>Slave distance 2 source</translation>
        </message>
        <message>
            <source>本机数据</source>
            <translation>Own Data</translation>
        </message>
        <message>
            <source>主机数据</source>
            <translation>Host Data</translation>
        </message>
        <message>
            <source>NPN输入输出</source>
            <translation>NPN Function</translation>
        </message>
        <message>
            <source>NPN输入信号使用用途</source>
            <translation>NPN Input Function</translation>
        </message>
        <message>
            <source>激光使能</source>
            <translation>Laser Enable</translation>
        </message>
        <message>
            <source>统计使能</source>
            <translation>Statistics Enable</translation>
        </message>
        <message>
            <source>NPN输入触发功能参数配置</source>
            <translation>NPN Input Trigger Parameters</translation>
        </message>
        <message>
            <source>触发模式</source>
            <translation>Trigger Mode</translation>
        </message>
        <message>
            <source>极性</source>
            <translation>Polarity</translation>
        </message>
        <message>
            <source>边沿触发单次触发点数</source>
            <translation>Samples per Edge Trigger</translation>
        </message>
        <message>
            <source>输入滤波宽度</source>
            <translation>Input Filter Width</translation>
        </message>
        <message>
            <source>边沿触发</source>
            <translation>Edge</translation>
        </message>
        <message>
            <source>电平触发</source>
            <translation>Level</translation>
        </message>
        <message>
            <source>NPN输出通道功能配置</source>
            <translation>NPN Output Channel Functions</translation>
        </message>
        <message>
            <source>通道1</source>
            <translation>Channel 1</translation>
        </message>
        <message>
            <source>功能选择</source>
            <translation>Function</translation>
        </message>
        <message>
            <source>作为比较器输出</source>
            <translation>Comparator Output</translation>
        </message>
        <message>
            <source>通道2</source>
            <translation>Channel 2</translation>
        </message>
        <message>
            <source>输出配置</source>
            <translation>Output Signal</translation>
        </message>
        <message>
            <source>模拟输出配置</source>
            <translation>Analog Output</translation>
        </message>
        <message>
            <source>模拟通道号</source>
            <translation>Channel</translation>
        </message>
        <message>
            <source>输出使能</source>
            <translation>Output Enable</translation>
        </message>
        <message>
            <source>范围</source>
            <translation>Range</translation>
        </message>
        <message>
            <source>数据源选择</source>
            <translation>Data Source</translation>
        </message>
        <message>
            <source>映射起点(mm)</source>
            <translation>Map Start (mm)</translation>
        </message>
        <message>
            <source>映射终点(mm)</source>
            <translation>Map End (mm)</translation>
        </message>
        <message>
            <source>无效数据输出值</source>
            <translation>Output for Invalid Data</translation>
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
            <source>最小值</source>
            <translation>Minimum</translation>
        </message>
        <message>
            <source>最大值</source>
            <translation>Maximum</translation>
        </message>
        <message>
            <source>设置模拟输出参数按钮</source>
            <translation>Set the analog output parameters</translation>
        </message>
        <message>
            <source>映射终点于映射起点之差应大于0.1mm</source>
            <translation>The map end should exceed the map start by more than 0.1 mm</translation>
        </message>
        <message>
            <source>数字输出配置</source>
            <translation>Digital Output</translation>
        </message>
        <message>
            <source>数字输出通道号</source>
            <translation>Digital Output Channel</translation>
        </message>
        <message>
            <source>保持(ms)</source>
            <translation>Hold (ms)</translation>
        </message>
        <message>
            <source>比较器通道配置</source>
            <translation>Comparator Configuration</translation>
        </message>
        <message>
            <source>比较器通道号</source>
            <translation>Comparator Channel</translation>
        </message>
        <message>
            <source>数据源</source>
            <translation>Data Source</translation>
        </message>
        <message>
            <source>比较器上限(mm)</source>
            <translation>Upper Limit (mm)</translation>
        </message>
        <message>
            <source>比较器上限滞回(mm)</source>
            <translation>Upper Hysteresis (mm)</translation>
        </message>
        <message>
            <source>比较器下限(mm)</source>
            <translation>Lower Limit (mm)</translation>
        </message>
        <message>
            <source>比较器下限滞回(mm)</source>
            <translation>Lower Hysteresis (mm)</translation>
        </message>
        <message>
            <source>设置比较器通道1参数</source>
            <translation>Set the parameters of comparator channel 1</translation>
        </message>
        <message>
            <source>设置比较器通道2参数</source>
            <translation>Set the parameters of comparator channel 2</translation>
        </message>
        <message>
            <source>比较器下限应不大于上限</source>
            <translation>The lower limit must not exceed the upper limit</translation>
        </message>
        <message>
            <source>比较器通道使能</source>
            <translation>Comparator Enable</translation>
        </message>
        <message>
            <source>比较器使能</source>
            <translation>Enable Condition</translation>
        </message>
        <message>
            <source>比较器极性</source>
            <translation>Polarity</translation>
        </message>
        <message>
            <source>超下限输出</source>
            <translation>Below Lower Limit</translation>
        </message>
        <message>
            <source>超上限输出</source>
            <translation>Above Upper Limit</translation>
        </message>
        <message>
            <source>超上下限输出</source>
            <translation>Outside Either Limit</translation>
        </message>
        <message>
            <source>输出正逻辑</source>
            <translation>Positive Logic</translation>
        </message>
        <message>
            <source>输出负逻辑</source>
            <translation>Negative Logic</translation>
        </message>
        <message>
            <source>设备配置管理</source>
            <translation>Device Configuration</translation>
        </message>
        <message>
            <source>固化参数</source>
            <translation>Solidify Parameters</translation>
        </message>
        <message>
            <source>(选择固化参数后，恢复出厂配置或从文件读取配置并发送到设备，断电重启后依然会生效）</source>
            <translation>(If ticked, a restore or a configuration read from a file persists after a power cycle)</translation>
        </message>
        <message>
            <source>恢复出厂配置</source>
            <translation>Restore Factory Settings</translation>
        </message>
        <message>
            <source>保存配置到文件</source>
            <translation>Save configuration to file</translation>
        </message>
        <message>
            <source>从文件读取配置</source>
            <translation>Read configuration from file</translation>
        </message>
        <message>
            <source>设置唯一识别号</source>
            <translation>Set a unique ID</translation>
        </message>
        <message>
            <source>设备唯一识别号</source>
            <translation>Device unique identification number</translation>
        </message>
        <message>
            <source>更新了设备唯一识别号后，当前设备会断联，需要重新连接</source>
            <translation>After the unique ID is changed the device is disconnected and must be connected again</translation>
        </message>
        <message>
            <source>高级配置</source>
            <translation>Advanced</translation>
        </message>
        <message>
            <source>安装方式选择</source>
            <translation>Installation Options</translation>
        </message>
        <message>
            <source>垂直安装</source>
            <translation>Vertical installation</translation>
        </message>
        <message>
            <source>反射安装</source>
            <translation>Reflective installation</translation>
        </message>
        <message>
            <source>量程对应像素截取参数查询</source>
            <translation>Pixel window for a measuring range</translation>
        </message>
        <message>
            <source>打开查询窗口</source>
            <translation>Open query window</translation>
        </message>
        <message>
            <source>当采样间隔较小无法支持全量程采样时，可通过该功能，查询目标量程对应像素截取参数（即图像起始像素+像素数目)</source>
            <translation>When the sampling interval is too short for the full range, this finds the pixel window (start pixel and pixel count) for the wanted range</translation>
        </message>
        <message>
            <source>MAC生成和设置</source>
            <translation>MAC generation and setup</translation>
        </message>
        <message>
            <source>打开MAC配置窗口</source>
            <translation>Open the MAC Configuration window</translation>
        </message>
        <message>
            <source>内部设置</source>
            <translation>Internal Settings</translation>
        </message>
        <message>
            <source>探头线性标定表</source>
            <translation>Probe Linearity Calibration Table</translation>
        </message>
        <message>
            <source>上传标定表</source>
            <translation>Upload Calibration Table</translation>
        </message>
        <message>
            <source>查看暗校准表</source>
            <translation>View Dark Calibration Table</translation>
        </message>
        <message>
            <source>过曝阈值设定</source>
            <translation>Overexposure Threshold</translation>
        </message>
        <message>
            <source>模拟标定</source>
            <translation>Analog Calibration</translation>
        </message>
        <message>
            <source>打开标定窗口</source>
            <translation>Open Calibration Window</translation>
        </message>
        <message>
            <source>NPN及LED输出测试</source>
            <translation>NPN and LED Output Test</translation>
        </message>
        <message>
            <source>手动控制</source>
            <translation>Manual Control</translation>
        </message>
        <message>
            <source>红灯</source>
            <translation>Red LED</translation>
        </message>
        <message>
            <source>绿灯</source>
            <translation>Green LED</translation>
        </message>
        <message>
            <source>状态</source>
            <translation>State</translation>
        </message>
        <message>
            <source>断开</source>
            <translation>Open</translation>
        </message>
        <message>
            <source>导通</source>
            <translation>Conducting</translation>
        </message>
        <message>
            <source>出厂设置</source>
            <translation>Factory Settings</translation>
        </message>
        <message>
            <source>硬件版本</source>
            <translation>Hardware Version</translation>
        </message>
        <message>
            <source>软件版本</source>
            <translation>Software Version</translation>
        </message>
        <message>
            <source>FPGA版本</source>
            <translation>FPGA Version</translation>
        </message>
        <message>
            <source>序列号信息</source>
            <translation>Serial Number</translation>
        </message>
        <message>
            <source>传感器类型</source>
            <translation>Sensor Type</translation>
        </message>
        <message>
            <source>传感器名称</source>
            <translation>Sensor Name</translation>
        </message>
        <message>
            <source>生产年份</source>
            <translation>Production Year</translation>
        </message>
        <message>
            <source>生产周</source>
            <translation>Production Week</translation>
        </message>
        <message>
            <source>产品序号</source>
            <translation>Product Index</translation>
        </message>
        <message>
            <source>特征号</source>
            <translation>Feature Code</translation>
        </message>
        <message>
            <source>序列号</source>
            <translation>Serial Number</translation>
        </message>
        <message>
            <source>版本信息和序列号信息由同一命令进行读写</source>
            <translation>Version and serial number are read and written by one command</translation>
        </message>
        <message>
            <source>打开序列号设置窗口</source>
            <translation>Open the serial-number window</translation>
        </message>
        <message>
            <source>设备序号</source>
            <translation>Device Index</translation>
        </message>
        <message>
            <source>测试</source>
            <translation>Test</translation>
        </message>
        <message>
            <source>读取单次测量数据</source>
            <translation>Read Single Measurement</translation>
        </message>
        <message>
            <source>回主窗口</source>
            <translation>Back to Main Window</translation>
        </message>
    </context>
    <context>
        <name>ZRQVTestDlgClass</name>
        <message>
            <source>测试</source>
            <translation>Test</translation>
        </message>
        <message>
            <source>读过曝阈值</source>
            <translation>Read overexposure threshold</translation>
        </message>
        <message>
            <source>NPN触发设置</source>
            <translation>NPN trigger settings</translation>
        </message>
        <message>
            <source>模拟输出配置</source>
            <translation>Analog Output</translation>
        </message>
        <message>
            <source>ROI设置</source>
            <translation>ROI settings</translation>
        </message>
        <message>
            <source>采样间隔</source>
            <translation>Sampling Interval</translation>
        </message>
        <message>
            <source>滤波</source>
            <translation>Filter</translation>
        </message>
        <message>
            <source>无效数据处理</source>
            <translation>Invalid Data Process</translation>
        </message>
        <message>
            <source>距离修正</source>
            <translation>Distance Correction</translation>
        </message>
        <message>
            <source>厚度修正</source>
            <translation>Thickness Correction</translation>
        </message>
        <message>
            <source>统计通道设置</source>
            <translation>Statistic Channel Config</translation>
        </message>
        <message>
            <source>时域数据抽样</source>
            <translation>Downsampling</translation>
        </message>
        <message>
            <source>统计软件使能和复位</source>
            <translation>Statistics software enable and reset</translation>
        </message>
        <message>
            <source>图像输出类型</source>
            <translation>Image output type</translation>
        </message>
        <message>
            <source>读取同步测厚配置</source>
            <translation>Read SYNC thickness configuration</translation>
        </message>
    </context>
</TS>
