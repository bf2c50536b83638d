<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
    <context>
        <name>KVBetaSerialNumberDlg</name>
        <message>
            <source>序列号长度不足</source>
            <translation>Serial number too short</translation>
        </message>
        <message>
            <source>复制到%1序列号</source>
            <translation>Copy to %1 serial number</translation>
        </message>
        <message>
            <source>%1序列号</source>
            <translation>%1 serial number</translation>
        </message>
    </context>
    <context>
        <name>KVBetaSerialNumberDlgClass</name>
        <message>
            <source>序列号生成</source>
            <translation>Serial Number Generation</translation>
        </message>
        <message>
            <source>序列号生成工具</source>
            <translation>Serial number generation tool</translation>
        </message>
        <message>
            <source>识别号</source>
            <translation>Identification number</translation>
        </message>
        <message>
            <source>型号</source>
            <translation>Model</translation>
        </message>
        <message>
            <source>年份</source>
            <translation>Year</translation>
        </message>
        <message>
            <source>月份</source>
            <translation>Month</translation>
        </message>
        <message>
            <source>日期</source>
            <translation>Day</translation>
        </message>
        <message>
            <source>产品序号</source>
            <translation>Product number</translation>
        </message>
        <message>
            <source>光源类别</source>
            <translation>Light source type</translation>
        </message>
        <message>
            <source>光斑大小</source>
            <translation>Spot size</translation>
        </message>
        <message>
            <source>输出方式</source>
            <translation>Output mode</translation>
        </message>
        <message>
            <source>功能识别号1</source>
            <translation>Function code 1</translation>
        </message>
        <message>
            <source>功能识别号2</source>
            <translation>Function code 2</translation>
        </message>
        <message>
            <source>合成序列号</source>
            <translation>Composed serial number</translation>
        </message>
        <message>
            <source>复制到控制器序列号</source>
            <translation>Copy to controller SN</translation>
        </message>
        <message>
            <source>复制到探头1序列号</source>
            <translation>Copy to probe 1 SN</translation>
        </message>
        <message>
            <source>复制到探头2序列号</source>
            <translation>Copy to probe 2 SN</translation>
        </message>
        <message>
            <source>复制到探头3序列号</source>
            <translation>Copy to probe 3 SN</translation>
        </message>
        <message>
            <source>复制到探头4序列号</source>
            <translation>Copy to probe 4 SN</translation>
        </message>
        <message>
            <source>控制器序列号</source>
            <translation>Controller serial number</translation>
        </message>
        <message>
            <source>序列号</source>
            <translation>Serial number</translation>
        </message>
        <message>
            <source>设置</source>
            <translation>Set</translation>
        </message>
        <message>
            <source>读取</source>
            <translation>Read</translation>
        </message>
        <message>
            <source>解析</source>
            <translation>Decode</translation>
        </message>
        <message>
            <source>探头1序列号</source>
            <translation>Probe 1 serial number</translation>
        </message>
        <message>
            <source>探头2序列号</source>
            <translation>Probe 2 serial number</translation>
        </message>
        <message>
            <source>探头3序列号</source>
            <translation>Probe 3 serial number</translation>
        </message>
        <message>
            <source>探头4序列号</source>
            <translation>Probe 4 serial number</translation>
        </message>
    </context>
    <context>
        <name>KVBetaSerialNumberInfo</name>
        <message>
            <source>标准</source>
            <translation>Standard</translation>
        </message>
    </context>
    <context>
        <name>KVConfocalSensorInfo</name>
        <message>
            <source>标准LED光源</source>
            <translation>Standard LED</translation>
        </message>
        <message>
            <source>高亮度LED光源</source>
            <translation>High-brightness LED</translation>
        </message>
        <message>
            <source>激光光源光谱共焦</source>
            <translation>Laser light source</translation>
        </message>
        <message>
            <source>普通光斑</source>
            <translation>Normal spot</translation>
        </message>
        <message>
            <source>标准版不含模拟量</source>
            <translation>Standard, no analog output</translation>
        </message>
        <message>
            <source>标准版含模拟量</source>
            <translation>Standard, with analog output</translation>
        </message>
        <message>
            <source>采样率10k</source>
            <translation>Sampling rate 10 kHz</translation>
        </message>
        <message>
            <source>采样率36k</source>
            <translation>Sampling rate 36 kHz</translation>
        </message>
        <message>
            <source>标准</source>
            <translation>Standard</translation>
        </message>
    </context>
    <context>
        <name>KVInterferenceSensorInfo</name>
        <message>
            <source>标准LED光源</source>
            <translation>Standard LED</translation>
        </message>
        <message>
            <source>高亮度LED光源</source>
            <translation>High-brightness LED</translation>
        </message>
        <message>
            <source>激光光源光谱共焦</source>
            <translation>Laser light source</translation>
        </message>
        <message>
            <source>普通光斑</source>
            <translation>Normal spot</translation>
        </message>
        <message>
            <source>标准版不含模拟量</source>
            <translation>Standard, no analog output</translation>
        </message>
        <message>
            <source>标准版含模拟量</source>
            <translation>Standard, with analog output</translation>
        </message>
        <message>
            <source>标准</source>
            <translation>Standard</translation>
        </message>
        <message>
            <source>量程10um</source>
            <translation>Range 10 µm</translation>
        </message>
        <message>
            <source>量程20um</source>
            <translation>Range 20 µm</translation>
        </message>
        <message>
            <source>量程50um</source>
            <translation>Range 50 µm</translation>
        </message>
        <message>
            <source>量程100um</source>
            <translation>Range 100 µm</translation>
        </message>
        <message>
            <source>量程200um</source>
            <translation>Range 200 µm</translation>
        </message>
        <message>
            <source>量程500um</source>
            <translation>Range 500 µm</translation>
        </message>
        <message>
            <source>量程1000um</source>
            <translation>Range 1000 µm</translation>
        </message>
    </context>
    <context>
        <name>KVLaserSensorInfo</name>
        <message>
            <source>红光</source>
            <translation>Red light</translation>
        </message>
        <message>
            <source>蓝光</source>
            <translation>Blue light</translation>
        </message>
        <message>
            <source>普通光斑</source>
            <translation>Normal spot</translation>
        </message>
        <message>
            <source>宽光斑</source>
            <translation>Wide spot</translation>
        </message>
        <message>
            <source>超宽光斑</source>
            <translation>Extra-wide spot</translation>
        </message>
        <message>
            <source>以太网版不含模拟量</source>
            <translation>Ethernet, no analog output</translation>
        </message>
        <message>
            <source>以太网版含模拟量</source>
            <translation>Ethernet, with analog output</translation>
        </message>
        <message>
            <source>RS485不含模拟量</source>
            <translation>RS-485, no analog output</translation>
        </message>
        <message>
            <source>RS485含模拟量</source>
            <translation>RS-485, with analog output</translation>
        </message>
        <message>
            <source>标准配件</source>
            <translation>Standard accessories</translation>
        </message>
        <message>
            <source>全国产配件</source>
            <translation>All Chinese-made accessories</translation>
        </message>
    </context>
    <context>
        <name>QObject</name>
        <message>
            <source>序列号已写入不可重写</source>
            <translation>The serial number has been written and cannot be overwritten</translation>
        </message>
        <message>
            <source>序列号</source>
            <translation>serial number</translation>
        </message>
        <message>
            <source>读取序列号</source>
            <translation>Read sequence number</translation>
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
            <source>四通道光谱共焦控制器</source>
            <translation>Four-channel spectral confocal controller</translation>
        </message>
        <message>
            <source>单通道干涉测厚控制器</source>
            <translation>Single-channel interference thickness controller</translation>
        </message>
        <message>
            <source>双通道干涉测厚控制器</source>
            <translation>Dual-channel interference thickness controller</translation>
        </message>
        <message>
            <source>四通道干涉测厚控制器</source>
            <translation>Four-channel interference thickness controller</translation>
        </message>
        <message>
            <source>三角激光控制器</source>
            <translation>Laser triangulation controller</translation>
        </message>
        <message>
            <source>光谱共焦</source>
            <translation>Spectral Confocal</translation>
        </message>
        <message>
            <source>三角激光</source>
            <translation>Triangular laser</translation>
        </message>
        <message>
            <source>干涉测厚</source>
            <translation>Interference thickness</translation>
        </message>
        <message>
            <source>设置序列号</source>
            <translation>Set serial number</translation>
        </message>
    </context>
    <context>
        <name>WordDocument</name>
        <message>
            <source>无法打开模板文件%1</source>
            <translation>Cannot open the template file %1</translation>
        </message>
        <message>
            <source>%1不是Word文档（无法解压）</source>
            <translation>%1 is no Word document (cannot be unpacked)</translation>
        </message>
        <message>
            <source>%1不是Word文档（缺少%2）</source>
            <translation>%1 is no Word document (%2 is missing)</translation>
        </message>
        <message>
            <source>%1中的%2无法解析：%3（第%4行）</source>
            <translation>%2 in %1 cannot be parsed: %3 (line %4)</translation>
        </message>
        <message>
            <source>无法创建文件%1</source>
            <translation>Cannot create the file %1</translation>
        </message>
        <message>
            <source>无法写入文件%1</source>
            <translation>Cannot write the file %1</translation>
        </message>
        <message>
            <source>无法写入文件%1：%2</source>
            <translation>Cannot write the file %1: %2</translation>
        </message>
    </context>
    <context>
        <name>WordReportWriter</name>
        <message>
            <source>模板%1中没有书签%2</source>
            <translation>The template %1 has no bookmark %2</translation>
        </message>
        <message>
            <source>文档%1不存在</source>
            <translation>The document %1 does not exist</translation>
        </message>
        <message>
            <source>未找到LibreOffice（soffice），无法生成PDF</source>
            <translation>LibreOffice (soffice) not found, no PDF can be made</translation>
        </message>
        <message>
            <source>无法创建临时文件夹</source>
            <translation>Cannot create a temporary folder</translation>
        </message>
        <message>
            <source>无法启动LibreOffice：%1</source>
            <translation>Cannot start LibreOffice: %1</translation>
        </message>
        <message>
            <source>LibreOffice在%1秒内未完成PDF转换，已终止</source>
            <translation>LibreOffice did not finish the PDF within %1 s and was stopped</translation>
        </message>
        <message>
            <source>LibreOffice未能生成PDF（退出码%1）%2</source>
            <translation>LibreOffice made no PDF (exit code %1)%2</translation>
        </message>
        <message>
            <source>无法写入文件%1：%2</source>
            <translation>Cannot write file %1: %2</translation>
        </message>
    </context>
    <context>
        <name>ZRQVCurveBaseDlg</name>
        <message>
            <source>获取文件路径</source>
            <translation>Get file path</translation>
        </message>
        <message>
            <source>标定表必须有%1个数据</source>
            <translation>A calibration table needs exactly %1 values</translation>
        </message>
        <message>
            <source>数据长度与像素点数不一致</source>
            <translation>The data length does not match the pixel count</translation>
        </message>
        <message>
            <source>曲线上传</source>
            <translation>Curve upload</translation>
        </message>
        <message>
            <source>曲线下载</source>
            <translation>Curve download</translation>
        </message>
        <message>
            <source>数据保存</source>
            <translation>Data save</translation>
        </message>
    </context>
    <context>
        <name>ZRQVCurveBaseDlgClass</name>
        <message>
            <source>曲线上传下载</source>
            <translation>Curve Upload and Download</translation>
        </message>
        <message>
            <source>曲线类型</source>
            <translation>Curve type</translation>
        </message>
        <message>
            <source>标定表</source>
            <translation>Calibration table</translation>
        </message>
        <message>
            <source>暗校准</source>
            <translation>Dark calibration</translation>
        </message>
        <message>
            <source>像素点数</source>
            <translation>Pixel count</translation>
        </message>
        <message>
            <source>安装方式</source>
            <translation>Install mode</translation>
        </message>
        <message>
            <source>垂直安装</source>
            <translation>Vertical</translation>
        </message>
        <message>
            <source>反射安装</source>
            <translation>Reflective</translation>
        </message>
        <message>
            <source>路径</source>
            <translation>Path</translation>
        </message>
        <message>
            <source>...</source>
            <translation>...</translation>
        </message>
        <message>
            <source>清空</source>
            <translation>Clear</translation>
        </message>
        <message>
            <source>适应图窗</source>
            <translation>Fit to window</translation>
        </message>
        <message>
            <source>由硬盘读取</source>
            <translation>Read from disk</translation>
        </message>
        <message>
            <source>上传到设备</source>
            <translation>Upload</translation>
        </message>
        <message>
            <source>由设备读取</source>
            <translation>Download</translation>
        </message>
        <message>
            <source>保存到硬盘</source>
            <translation>Save to disk</translation>
        </message>
    </context>
    <context>
        <name>ZRQVFactorySettingInspector</name>
        <message>
            <source>确定</source>
            <translation>OK</translation>
        </message>
        <message>
            <source>取消</source>
            <translation>Cancel</translation>
        </message>
        <message>
            <source>选择存储路径</source>
            <translation>Choose storage path</translation>
        </message>
        <message>
            <source>更改保存路径为:%1</source>
            <translation>Report folder changed to: %1</translation>
        </message>
        <message>
            <source>打开配置文件</source>
            <translation>Open configuration file</translation>
        </message>
        <message>
            <source>当前安装方式为:
{%1}，请确认与实际情况是否相同</source>
            <translation>The current install mode is:
{%1}. Please confirm that it matches the actual mounting.</translation>
        </message>
        <message>
            <source>查验完成</source>
            <translation>Check complete</translation>
        </message>
        <message>
            <source>未发现参数异常</source>
            <translation>No abnormal parameter found</translation>
        </message>
        <message>
            <source>生成出厂报告到文件%1，请稍等</source>
            <translation>Generating the factory report %1, please wait</translation>
        </message>
        <message>
            <source>生成出厂报告失败：%1</source>
            <translation>Factory report failed: %1</translation>
        </message>
        <message>
            <source>生成完成</source>
            <translation>Generation complete</translation>
        </message>
        <message>
            <source>保存设备配置到文件%1</source>
            <translation>Saving the device configuration to %1</translation>
        </message>
        <message>
            <source>保存设备配置文件失败：%1</source>
            <translation>Saving the device configuration failed: %1</translation>
        </message>
        <message>
            <source>模拟%4修正斜率为:%1,不在有效范围[%2,%3]内</source>
            <translation>Analog %4 correction slope is %1, not within the valid range [%2,%3]</translation>
        </message>
        <message>
            <source>模拟%4修正偏置为:%1,不在有效范围[%2,%3]内</source>
            <translation>Analog %4 correction offset is %1, not within the valid range [%2,%3]</translation>
        </message>
        <message>
            <source>边界文件%1格式错误，使用默认边界</source>
            <translation>The bounds file %1 is malformed; the default bounds apply</translation>
        </message>
        <message>
            <source>边界文件%1中%2的值“%3”不是整数，使用默认值%4</source>
            <translation>In the bounds file %1 the value "%3" of %2 is no integer; the default %4 applies</translation>
        </message>
        <message>
            <source>IP地址不为192.168.0.10</source>
            <translation>IP address is not 192.168.0.10</translation>
        </message>
        <message>
            <source>光源关闭</source>
            <translation>Light source off</translation>
        </message>
        <message>
            <source>采样间隔不为125us</source>
            <translation>Sampling interval is not 125 us</translation>
        </message>
        <message>
            <source>采样间隔不为32us</source>
            <translation>Sampling interval is not 32 us</translation>
        </message>
        <message>
            <source>距离修正映射斜率不为1</source>
            <translation>Distance correction slope is not 1</translation>
        </message>
        <message>
            <source>距离修正映射偏置不为0</source>
            <translation>Distance correction offset is not 0</translation>
        </message>
        <message>
            <source>厚度修正映射斜率不为1</source>
            <translation>Thickness correction slope is not 1</translation>
        </message>
        <message>
            <source>厚度修正映射偏置不为0</source>
            <translation>Thickness correction offset is not 0</translation>
        </message>
        <message>
            <source>时域数据抽样方式不为无抽样</source>
            <translation>Time-domain sub-sampling is not off</translation>
        </message>
        <message>
            <source>采集触发源不为内部触发</source>
            <translation>Acquisition trigger source is not internal</translation>
        </message>
        <message>
            <source>模拟%1修正斜率不为:%2</source>
            <translation>Analog %1 correction slope is not %2</translation>
        </message>
        <message>
            <source>模拟%1修正偏置不为:%2</source>
            <translation>Analog %1 correction offset is not %2</translation>
        </message>
        <message>
            <source>标定表读取失败：%1</source>
            <translation>Calibration table could not be read: %1</translation>
        </message>
        <message>
            <source>标定表数据为0</source>
            <translation>Calibration table is zero</translation>
        </message>
        <message>
            <source>垂直安装</source>
            <translation>vertical installation</translation>
        </message>
        <message>
            <source>反射安装</source>
            <translation>reflective installation</translation>
        </message>
        <message>
            <source>设备唯一号未变更</source>
            <translation>Unique id not changed</translation>
        </message>
        <message>
            <source>序列号为空</source>
            <translation>Serial number empty</translation>
        </message>
        <message>
            <source>参数存在异常，是否继续生成出厂文件</source>
            <translation>Some parameters are abnormal. Generate the factory files anyway?</translation>
        </message>
    </context>
    <context>
        <name>ZRQVFactorySettingInspectorClass</name>
        <message>
            <source>出厂自检</source>
            <translation>Factory Self-check</translation>
        </message>
        <message>
            <source>校验人</source>
            <translation>Inspector</translation>
        </message>
        <message>
            <source>读取配置文件并生成报告</source>
            <translation>Read configuration file and generate report</translation>
        </message>
        <message>
            <source>更改报告保存路径</source>
            <translation>Change report folder</translation>
        </message>
        <message>
            <source>一键自检</source>
            <translation>One-click self-check</translation>
        </message>
    </context>
</TS>
