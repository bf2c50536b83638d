<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
    <context>
        <name>ZRQVMainWindow</name>
        <message>
            <source>当前峰数目: %1</source>
            <translation>Current Peak Number: %1</translation>
        </message>
        <message>
            <source>刷新图像</source>
            <translation>Refresh Image</translation>
        </message>
        <message>
            <source>图像输出类型为%1</source>
            <translation>image output type %1</translation>
        </message>
        <message>
            <source>选择保存文件夹</source>
            <translation>Select a folder to save to</translation>
        </message>
        <message>
            <source>当前无数据</source>
            <translation>No data yet</translation>
        </message>
        <message>
            <source>获取文件路径</source>
            <translation>Get file path</translation>
        </message>
        <message>
            <source>*.csv</source>
            <translation>*.csv</translation>
        </message>
        <message>
            <source>保存数据</source>
            <translation>Save Data</translation>
        </message>
        <message>
            <source>正在保存当前设备的数据…</source>
            <translation>Saving the data of the current device…</translation>
        </message>
        <message>
            <source>正在保存所有设备的数据…</source>
            <translation>Saving the data of all devices…</translation>
        </message>
        <message>
            <source>保存图片</source>
            <translation>Save Picture</translation>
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
            <source>保存图片到%1</source>
            <translation>Picture saved to %1</translation>
        </message>
        <message>
            <source>图片保存失败：%1</source>
            <translation>The picture could not be saved: %1</translation>
        </message>
        <message>
            <source>暗校准完成</source>
            <translation>Dark calibration done</translation>
        </message>
        <message>
            <source>计算方法为：MATH = %1 %2 data1 %3 data2</source>
            <translation>Formula: MATH = %1 %2 data1 %3 data2</translation>
        </message>
        <message>
            <source>跳转到Math界面</source>
            <translation>Jump to Math Interface</translation>
        </message>
        <message>
            <source>跳转到主界面</source>
            <translation>Jump to Main Interface</translation>
        </message>
        <message>
            <source>MATH符号</source>
            <translation>MATH signs</translation>
        </message>
        <message>
            <source>MATH偏移值</source>
            <translation>MATH offset</translation>
        </message>
        <message>
            <source>MATH主机ID无效</source>
            <translation>Invalid MATH host ID</translation>
        </message>
        <message>
            <source>MATH从机ID无效</source>
            <translation>Invalid MATH slave ID</translation>
        </message>
        <message>
            <source>探头%1测量值无效</source>
            <translation>Invalid measurement of probe %1</translation>
        </message>
        <message>
            <source>设置采样编号清零成功</source>
            <translation>Sample number reset: done</translation>
        </message>
        <message>
            <source>设置时间码复位成功</source>
            <translation>Timestamp reset: done</translation>
        </message>
        <message>
            <source>无法读取%1与%2的同步测厚设置：%3</source>
            <translation>Could not read the sync thickness settings of %1 and %2: %3</translation>
        </message>
        <message>
            <source>%1与%2的同步测厚设置已丢失（控制器可能已重启），探头2的数值将无法送来。请回到主界面，再进入MATH界面并勾选自动配置同步参数</source>
            <translation>The sync thickness settings of %1 and %2 are gone (the controllers may have restarted), so the values of probe 2 cannot come. Go back to the main interface, enter the Math interface again and check "Automatic configuration of parameters"</translation>
        </message>
        <message>
            <source>%1与%2的同步测厚设置已丢失（控制器可能已重启），重新配置未成功（%3：%4）。请回到主界面后重新进入MATH界面</source>
            <translation>The sync thickness settings of %1 and %2 are gone (the controllers may have restarted), and setting them again failed (%3: %4). Go back to the main interface and enter the Math interface again</translation>
        </message>
        <message>
            <source>%1与%2的同步测厚设置已丢失（控制器可能已重启），已重新配置</source>
            <translation>The sync thickness settings of %1 and %2 were gone (the controllers may have restarted) and have been set again</translation>
        </message>
        <message>
            <source>MATH探头%1（%2）已断开连接，无法计算MATH；请重新连接后回到主界面，再进入MATH界面</source>
            <translation>MATH probe %1 (%2) disconnected; MATH cannot be computed. Connect it again, go back to the Main Interface and enter the Math Interface again</translation>
        </message>
        <message>
            <source>%1的MATH符号与偏移值已丢失（控制器可能已重启），已按MATH界面重新设置</source>
            <translation>The MATH signs and offset of %1 were gone (the controller may have restarted) and have been set again as the Math interface shows them</translation>
        </message>
        <message>
            <source>%1的MATH符号与偏移值已丢失（控制器可能已重启），按MATH界面重新设置未成功：%2</source>
            <translation>The MATH signs and offset of %1 are gone (the controller may have restarted), and setting them again as the Math interface shows them failed: %2</translation>
        </message>
        <message>
            <source>%1与%2的抗干扰设置已丢失（控制器可能已重启），已重新设置</source>
            <translation>The anti-interference settings of %1 and %2 were gone (the controllers may have restarted) and have been set again</translation>
        </message>
        <message>
            <source>%1与%2的抗干扰设置已丢失（控制器可能已重启），重新设置未成功：%3</source>
            <translation>The anti-interference settings of %1 and %2 are gone (the controllers may have restarted), and setting them again failed: %3</translation>
        </message>
        <message>
            <source>时间戳输出</source>
            <translation>timestamp output</translation>
        </message>
        <message>
            <source>与%1的同步测厚设置</source>
            <translation>sync thickness settings with %1</translation>
        </message>
        <message>
            <source>MATH符号与偏移值</source>
            <translation>MATH signs and offset</translation>
        </message>
        <message>
            <source>抗干扰设置</source>
            <translation>anti-interference settings</translation>
        </message>
        <message>
            <source>数据输出</source>
            <translation>data output</translation>
        </message>
        <message>
            <source>、</source>
            <translation>, </translation>
        </message>
        <message>
            <source>%1已重启，其参数与重启前相同</source>
            <translation>%1 restarted; its parameters are as before the restart</translation>
        </message>
        <message>
            <source>%1似乎已重启：无法确认或重新打开其时间戳输出（%2），请断开后重新连接该设备</source>
            <translation>%1 seems to have restarted: its timestamp output could not be checked or switched on again (%2); disconnect the device and connect it again</translation>
        </message>
        <message>
            <source>%1的标定表读取失败（%2），ROI按像素显示</source>
            <translation>Calibration table of %1 could not be read (%2); the ROI is shown in pixels</translation>
        </message>
        <message>
            <source>；</source>
            <translation>; </translation>
        </message>
        <message>
            <source>MATH界面现显示控制器中的MATH符号、偏移值与抗干扰设置</source>
            <translation>the Math interface now shows the MATH signs, offset and anti-interference settings the controllers hold</translation>
        </message>
        <message>
            <source>无法确认或重新打开其时间戳输出（%1），请断开后重新连接该设备</source>
            <translation>its timestamp output could not be checked or switched on again (%1); disconnect the device and connect it again</translation>
        </message>
        <message>
            <source>无法读取其与%1的同步测厚设置（%2），请回到主界面后重新进入MATH界面</source>
            <translation>its sync thickness settings with %1 could not be read (%2); go back to the main interface and enter the Math interface again</translation>
        </message>
        <message>
            <source>其与%1的同步测厚设置已丢失，探头2的数值将无法送来，请回到主界面，再进入MATH界面并勾选自动配置同步参数</source>
            <translation>its sync thickness settings with %1 are gone, so the values of probe 2 cannot come; go back to the main interface, enter the Math interface again and check "Automatic configuration of parameters"</translation>
        </message>
        <message>
            <source>重新配置其与%1的同步测厚设置未成功（%2：%3），请回到主界面后重新进入MATH界面</source>
            <translation>setting its sync thickness settings with %1 again failed (%2: %3); go back to the main interface and enter the Math interface again</translation>
        </message>
        <message>
            <source>按MATH界面重新设置MATH符号与偏移值未成功（%1）</source>
            <translation>setting the MATH signs and offset again as the Math interface shows them failed (%1)</translation>
        </message>
        <message>
            <source>重新设置抗干扰未成功（%1）</source>
            <translation>setting anti-interference again failed (%1)</translation>
        </message>
        <message>
            <source>重新打开其数据输出未成功（%1），请停止刷新后重新刷新数据</source>
            <translation>switching its data output on again failed (%1); press Stop Refresh, then Refresh Data</translation>
        </message>
        <message>
            <source>已重新设置%1</source>
            <translation>set again: %1</translation>
        </message>
        <message>
            <source>刷新已停止，未重新设置%1</source>
            <translation>not set again, as the refresh stopped: %1</translation>
        </message>
        <message>
            <source>请断开后重新连接该设备</source>
            <translation>disconnect the device and connect it again</translation>
        </message>
        <message>
            <source>部分参数与重启前不同（未保存到设备中的设置已丢失）</source>
            <translation>some parameters differ from before the restart (settings not saved to the device are lost)</translation>
        </message>
        <message>
            <source>%1已重启，%2</source>
            <translation>%1 restarted; %2</translation>
        </message>
        <message>
            <source>其时间戳输出已关闭，现已重新打开</source>
            <translation>its timestamp output was off and has been switched on again</translation>
        </message>
        <message>
            <source>%1似乎已重启：%2</source>
            <translation>%1 seems to have restarted: %2</translation>
        </message>
    </context>
</TS>
