<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
    <context>
        <name>QObject</name>
        <message>
            <source>命令发送失败</source>
            <translation>CMD_FAILED</translation>
        </message>
        <message>
            <source>返回命令错误</source>
            <translation>RETN_CMD_ERR</translation>
        </message>
        <message>
            <source>传入参数为无效参数</source>
            <translation>INVALID_ARG</translation>
        </message>
        <message>
            <source>用户无权调用</source>
            <translation>NO_ACCESS</translation>
        </message>
        <message>
            <source>FPGA通信错误</source>
            <translation>FPGA_COMM_ERR</translation>
        </message>
        <message>
            <source>ID对应的设备不存在</source>
            <translation>DEVICE_NOT_EXIST</translation>
        </message>
        <message>
            <source>发送参数设备不接受</source>
            <translation>PARAM_UNACCEPTED</translation>
        </message>
        <message>
            <source>设备无回复</source>
            <translation>SHOULD_NOT_RESP</translation>
        </message>
        <message>
            <source>缓冲区中无数据</source>
            <translation>NO_DATA_IN_BUFFER</translation>
        </message>
        <message>
            <source>下限值大于上限值</source>
            <translation>LOWER_GREATER_THAN_UPPER</translation>
        </message>
        <message>
            <source>参数不在有效范围内</source>
            <translation>OUT_OF_VALID_RANGE</translation>
        </message>
        <message>
            <source>设备正忙</source>
            <translation>DEVICE_IS_BUSY</translation>
        </message>
        <message>
            <source>当前选择输出数据类型太多，采样间隔不支持</source>
            <translation>TOO_MANY_TYPES_OF_DATA</translation>
        </message>
        <message>
            <source>命令超时未响应</source>
            <translation>TIMEOUT</translation>
        </message>
        <message>
            <source>固件版本不支持</source>
            <translation>FIRMWARE_NOT_SUPPORTED</translation>
        </message>
        <message>
            <source>文件不存在</source>
            <translation>FILE_NOT_EXIST</translation>
        </message>
        <message>
            <source>文件打开失败</source>
            <translation>FILE_OPEN_FAILED</translation>
        </message>
        <message>
            <source>文件格式错误</source>
            <translation>FILE_FORMAT_INCORRECT</translation>
        </message>
        <message>
            <source>硬件不支持</source>
            <translation>HARDWARE_NOT_SUPPORTED</translation>
        </message>
        <message>
            <source>正在采集数据</source>
            <translation>DATA_COLLECTING</translation>
        </message>
        <message>
            <source>接收到的原始图像不完整</source>
            <translation>ORIGINAL_IAMGE_INCOMPLETE</translation>
        </message>
        <message>
            <source>缓冲区内存分配失败</source>
            <translation>FILE_ALLOCATE_BUFF_MEMORY</translation>
        </message>
        <message>
            <source>当前SYNC同步传输输出数据类型太多，采样间隔不支持</source>
            <translation>TOO_MANY_SYNC_TYPES_OF_DATA</translation>
        </message>
        <message>
            <source>未知错误</source>
            <translation>UNKNOWN_ERROR</translation>
        </message>
        <message>
            <source>时间戳,采样编号,位置1,位置2,厚度,统计1,统计2,比较器输出,峰1高度,峰2高度,激光功率,曝光时间,警告信息,温度</source>
            <translation>Timestamp,Sample Number,Peak 1 Distance,Peak 2 Distance,Thickness,Statistic 1,Statistic 2,Comparator Output,Peak 1 Height,Peak 2 Height,Laser Power,Exposure Time,Warning Info,Temperature</translation>
        </message>
        <message>
            <source>确定</source>
            <translation>OK</translation>
        </message>
        <message>
            <source>取消</source>
            <translation>Cancel</translation>
        </message>
        <message>
            <source>已有相同软件被打开,是否继续打开？</source>
            <translation>Brevanta is already running. Start another copy?</translation>
        </message>
        <message>
            <source>成功</source>
            <translation> succeed</translation>
        </message>
        <message>
            <source>设备未连接</source>
            <translation>DEVICE_NOT_CONNECTED</translation>
        </message>
        <message>
            <source>请先选择设备</source>
            <translation>Select the device</translation>
        </message>
        <message>
            <source>时间戳(us)</source>
            <translation>Timestamp (µs)</translation>
        </message>
    </context>
    <context>
        <name>ZRQVAnalogCalibDlg</name>
        <message>
            <source>请先选择设备</source>
            <translation>Please select a device first</translation>
        </message>
        <message>
            <source>设备未连接</source>
            <translation>Device not connected</translation>
        </message>
    </context>
    <context>
        <name>ZRQVChangelanguage</name>
        <message>
            <source>设置失败</source>
            <translation>Setting failed</translation>
        </message>
        <message>
            <source>设置成功，请重启软件</source>
            <translation>Setting saved. Please restart the software.</translation>
        </message>
    </context>
    <context>
        <name>ZRQVChangelanguageClass</name>
        <message>
            <source>语言</source>
            <translation>Language Selection</translation>
        </message>
        <message>
            <source>语言选择</source>
            <translation>Language</translation>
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
        <name>ZRQVDeviceWidget</name>
        <message>
            <source>断开</source>
            <translation>Disconnect</translation>
        </message>
        <message>
            <source>连接</source>
            <translation>Connect</translation>
        </message>
    </context>
    <context>
        <name>ZRQVDeviceWidgetClass</name>
        <message>
            <source>Form</source>
            <translation>Form</translation>
        </message>
        <message>
            <source>连接</source>
            <translation>Connect</translation>
        </message>
        <message>
            <source>设备</source>
            <translation>Device</translation>
        </message>
    </context>
    <context>
        <name>ZRQVMainWindow</name>
        <message>
            <source>请先选择设备</source>
            <translation>Please select a device first</translation>
        </message>
        <message>
            <source>设备未连接</source>
            <translation>Device not connected</translation>
        </message>
    </context>
    <context>
        <name>ZRQVMathDeviceSelectDlg</name>
        <message>
            <source>读取主机采样间隔</source>
            <translation>Read the host sampling interval</translation>
        </message>
        <message>
            <source>读取主机滤波参数</source>
            <translation>Read the host filter parameters</translation>
        </message>
        <message>
            <source>从机SYNC端口使能</source>
            <translation>enable Slave SYNC port</translation>
        </message>
        <message>
            <source>设置SYNC模式为协议从机</source>
            <translation>Set the SYNC mode to protocol slave</translation>
        </message>
        <message>
            <source>设置从机数据来源</source>
            <translation>Set the slave data source</translation>
        </message>
        <message>
            <source>主机SYNC端口使能</source>
            <translation>enable Host SYNC port</translation>
        </message>
        <message>
            <source>设置SYNC模式为协议主机</source>
            <translation>Set the SYNC mode to protocol host</translation>
        </message>
        <message>
            <source>设置主机发送测量数据类型</source>
            <translation>Set the type of measurement data sent by the host</translation>
        </message>
        <message>
            <source>设置主机采样节拍序</source>
            <translation>Set the host sampling beat sequence</translation>
        </message>
        <message>
            <source>获取主机SYNC传输数据选择</source>
            <translation>Get the host SYNC transmission data selection</translation>
        </message>
        <message>
            <source>设置采样间隔</source>
            <translation>set sampling interval</translation>
        </message>
        <message>
            <source>设置滤波参数</source>
            <translation>set filtering parameter</translation>
        </message>
        <message>
            <source>设置主机SYNC传输数据选择</source>
            <translation>Set the host SYNC transmission data selection</translation>
        </message>
    </context>
</TS>
