#!/usr/bin/env python3
"""Writes ZRE-Factory-Setting-Table.dotx, the Word template of the factory report.

Every value cell holds an empty bookmark that the report fills; the picture bookmark sits in
the last row of the calibration section. Run it again after changing the layout:

    Resources/cfg/make-report-template.py

The output is deterministic (fixed time stamps), so an unchanged layout gives the same file.
"""
import zipfile
from pathlib import Path
from xml.sax.saxutils import escape

OUT = Path(__file__).resolve().parent / "ZRE-Factory-Setting-Table.dotx"

W_NS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
TEXT_WIDTH = 9638  # A4 with 2 cm margins, in twentieths of a point
LABEL_FILL = "F2F2F2"
HEAD_FILL = "DCE6F1"
FONT_SIZE = 16      # half points: 8 pt
SMALL_SIZE = 10     # 5 pt, the calibration values

# (section title, layout, rows). Layouts:
#   pairs: label/bookmark pairs, two per row
#   columns: a header row and label rows with one bookmark per column
#   wide: one label and one bookmark spanning the rest of the row
SECTIONS = [
    ("报告生成信息", "pairs", [("报告生成日期", "report_create_date"), ("出厂检验人", "factory_inspector")]),
    ("设备信息", "pairs", [
        ("设备唯一识别号", "device_unique_id"), ("设备序列号", "device_serial_number"),
        ("硬件版本", "hardware_version"), ("固件版本", "firmware_version"),
        ("CMOS型号", "cmos_model")]),
    ("图像采集", "pairs", [
        ("图像起始像素", "roi_start_pixel"), ("像素数目", "roi_pixel_num"),
        ("抽样方式", "pixel_sub_sampling")]),
    ("曝光", "pairs", [
        ("光源开关", "light_source_state"), ("目标曝光强度", "exposure_target"),
        ("曝光控制方式", "exposure_control_mode"), ("曝光时间手动设定值（us）", "manual_exp_time"),
        ("自动曝光时间上限us", "auto_exp_time_upper"), ("光功率手动设定值(%)", "manual_intensity"),
        ("自动光功率上限", "auto_intensity_upper"), ("自动光功率下限", "auto_intensity_lower")]),
    ("峰设置", "pairs", [
        ("峰选取模式", "peak_selection_mode"), ("期望的峰个数", "expected_peak_num"),
        ("峰1编号", "peak1_idx"), ("峰2编号", "peak2_idx"),
        ("窗1起点", "peak1_window_start"), ("窗1终点", "peak1_window_end"),
        ("窗2起点", "peak2_window_start"), ("窗2终点", "peak2_window_end"),
        ("峰高度", "peak_height"), ("峰锐度", "peak_sharpness"),
        ("峰最小间距/像素", "peak_min_space")]),
    ("采集设置", "pairs", [
        ("采样间隔", "sampling_interval"), ("中值滤波宽度", "median_filter_width"),
        ("频域滤波", "freq_filter"), ("截止频率", "cutoff_freq"),
        ("滑动平均滤波窗宽", "move_mean_filter_width"), ("保持点数", "warning_hold_points"),
        ("忽略以下情况", "warning_ignore_mask", "wide")]),
    ("数据修正", "pairs", [
        ("距离修正映射斜率", "dist_correction_slope"), ("距离修正映射偏置", "dist_correction_offset"),
        ("厚度修正映射斜率", "thickness_correction_slope"),
        ("厚度修正映射偏置", "thickness_correction_offset")]),
    ("统计", "pairs", [
        ("通道1统计使能", "statistic_enable_ch1"), ("通道2统计使能", "statistic_enable_ch2"),
        ("通道1数据源", "statistic_data_src_ch1"), ("通道2数据源", "statistic_data_src_ch2"),
        ("通道1统计类型", "statistic_type_ch1"), ("通道2统计类型", "statistic_type_ch2")]),
    ("时域抽样", "pairs", [
        ("抽样方式", "time_domain_subsampling_mode"), ("抽样比例", "time_domain_subsampling_num")]),
    ("高级配置——通信配置", "pairs", [
        ("IP地址", "ip_addr"), ("子网掩码", "subnet_mask"), ("网关", "gateway"),
        ("从机地址", "slave_addr"), ("波特率配置", "baud_rate")]),
    ("高级配置——SYNC端口配置", "pairs", [
        ("触发源", "sync_trig_source"), ("端口终结电阻使能", "sync_resistance_enable"),
        ("端口模式", "sync_port_mode"), ("抽稀比例", "sync_downsample_factor"),
        ("滤波宽度", "sync_filter_width"), ("触发有效电平", "sync_valid_level")]),
    ("高级配置——NPN输入", "pairs", [
        ("NPN输入功能选择", "npn_input_function"), ("触发模式", "npn_trig_mode"),
        ("通道1输出通道功能配置", "npn_output_function_ch1"),
        ("通道2输出通道功能配置", "npn_output_function_ch2"),
        ("极性", "npn_trig_level"), ("边沿触发单次触发点数", "npn_trig_edge_points"),
        ("输入滤波宽度", "npn_filter_width")]),
    ("高级配置——输出配置", "heading", []),
    ("模拟输出配置", "pairs-sub", [
        ("输出使能", "analog_output_enable"), ("范围", "analog_output_range"),
        ("数据源选择", "analog_data_src"), ("无效数据输出值", "analog_invalid_output"),
        ("映射起点", "analog_map_start"), ("映射终点", "analog_map_end")]),
    ("数字输出配置", "pairs-sub", [
        ("DO1保持", "digital_hold_time_ch1"), ("DO2保持", "digital_hold_time_ch2")]),
    ("比较器配置", "columns-sub", (["", "通道1", "通道2"], [
        ("数据源", ["comparer_data_src_ch1", "comparer_data_src_ch2"]),
        ("比较器上限", ["comparer_upper_ch1", "comparer_upper_ch2"]),
        ("比较器上限滞回", ["comparer_upper_hys_ch1", "comparer_upper_hys_ch2"]),
        ("比较器下限", ["comparer_lower_ch1", "comparer_lower_ch2"]),
        ("比较器下限滞回", ["comparer_lower_hys_ch1", "comparer_lower_hys_ch2"]),
        ("比较器使能", ["comparer_enable_ch1", "comparer_enable_ch2"]),
        ("比较器极性", ["comparer_polar_ch1", "comparer_polar_ch2"])])),
    ("高级配置——高级配置", "pairs", [("安装方式选择", "install_mode")]),
    ("高级配置——内部设置", "pairs", [("过曝阈值设定", "saturate_thresh")]),
    ("", "columns", (["", "(0~10V)", "(0~5V)", "(-10~10V)", "(-5~5V)"], [
        ("模拟标定斜率", ["analog_slope_0to10v", "analog_slope_0to5v",
                    "analog_slope_neg10to10v", "analog_slope_neg5to5v"]),
        ("模拟标定偏置", ["analog_offset_0to10v", "analog_offset_0to5v",
                    "analog_offset_neg10to10v", "analog_offset_neg5to5v"])])),
    ("输出数据选择", "wide", [("选择输出数据", "output_data_selection")]),
    ("标定表", "calibration", []),
]

bookmark_id = 0


def run(text, bold=False, size=FONT_SIZE):
    props = ("<w:b/>" if bold else "") + f'<w:sz w:val="{size}"/><w:szCs w:val="{size}"/>'
    return f'<w:r><w:rPr>{props}</w:rPr><w:t xml:space="preserve">{escape(text)}</w:t></w:r>'


def paragraph(content="", bold=False, size=FONT_SIZE, align=None, keep=False, exact=True):
    jc = f'<w:jc w:val="{align}"/>' if align else ""
    jc = ("<w:keepNext/>" if keep else "") + jc
    mark = ("<w:b/>" if bold else "") + f'<w:sz w:val="{size}"/><w:szCs w:val="{size}"/>'
    # Exact line heights keep the rows tight whatever the CJK font's own line gap is.
    factor = 15 if size < 14 else 13  # tenths; small print needs more room for its descenders
    line = f'w:line="{size * factor // 10 * 10}" w:lineRule="exact"' if exact and size <= 18 else 'w:line="240" w:lineRule="auto"'
    return (f'<w:p><w:pPr><w:spacing w:before="0" w:after="0" {line}/>'
            f'{jc}<w:rPr>{mark}</w:rPr></w:pPr>{content}</w:p>')


def bookmark(name):
    global bookmark_id
    bookmark_id += 1
    return f'<w:bookmarkStart w:id="{bookmark_id}" w:name="{name}"/><w:bookmarkEnd w:id="{bookmark_id}"/>'


def cell(width, body, fill=None, span=1):
    props = f'<w:tcW w:w="{width}" w:type="dxa"/>'
    if span > 1:
        props += f'<w:gridSpan w:val="{span}"/>'
    if fill:
        props += f'<w:shd w:val="clear" w:color="auto" w:fill="{fill}"/>'
    props += '<w:vAlign w:val="center"/>'
    return f"<w:tc><w:tcPr>{props}</w:tcPr>{body}</w:tc>"


def label_cell(width, text, span=1):
    return cell(width, paragraph(run(text)), LABEL_FILL, span)


def value_cell(width, name, span=1, size=FONT_SIZE):
    return cell(width, paragraph(bookmark(name), size=size), None, span)


def keep_together(rows):
    """Every row but the last keeps with the next, so a section never breaks across pages."""
    marked = [r.replace("<w:pPr>", "<w:pPr><w:keepNext/>") for r in rows[:-1]]
    return marked + rows[-1:]


def table(widths, rows):
    borders = "".join(f'<w:{side} w:val="single" w:sz="4" w:space="0" w:color="808080"/>'
                      for side in ("top", "left", "bottom", "right", "insideH", "insideV"))
    grid = "".join(f'<w:gridCol w:w="{w}"/>' for w in widths)
    body = "".join(f'<w:tr><w:trPr><w:cantSplit/></w:trPr>{r}</w:tr>' for r in rows)
    return (f'<w:tbl><w:tblPr><w:tblW w:w="{sum(widths)}" w:type="dxa"/>'
            f'<w:tblBorders>{borders}</w:tblBorders><w:tblLayout w:type="fixed"/>'
            f'<w:tblCellMar><w:top w:w="20" w:type="dxa"/><w:left w:w="70" w:type="dxa"/>'
            f'<w:bottom w:w="20" w:type="dxa"/><w:right w:w="70" w:type="dxa"/></w:tblCellMar>'
            f'</w:tblPr><w:tblGrid>{grid}</w:tblGrid>{body}</w:tbl>')


def heading_row(text, span, fill=HEAD_FILL):
    return cell(TEXT_WIDTH, paragraph(run(text, bold=True, size=18), bold=True, size=18), fill, span)


def gap():
    return '<w:p><w:pPr><w:spacing w:before="0" w:after="0" w:line="70" w:lineRule="exact"/><w:rPr><w:sz w:val="4"/></w:rPr></w:pPr></w:p>'


def build_body():
    parts = [paragraph(run("点激光以太网出厂参数配置表", bold=True, size=32), bold=True, size=32, align="center"),
             '<w:p><w:pPr><w:spacing w:before="0" w:after="60"/></w:pPr></w:p>']
    label_w, value_w = 2200, TEXT_WIDTH // 2 - 2200
    pair_widths = [label_w, value_w, label_w, TEXT_WIDTH - 2 * label_w - value_w]
    pending = []  # a heading row that opens the next table
    for title, layout, rows in SECTIONS:
        sub = layout.endswith("-sub")
        layout = layout.replace("-sub", "")
        head_fill = "EEF3F8" if sub else HEAD_FILL
        if layout == "heading":
            pending = [title]
            continue
        if layout == "pairs":
            body = [heading_row(t, 4) for t in pending] + ([heading_row(title, 4, head_fill)] if title else [])
            narrow = [r for r in rows if len(r) == 2]
            wide = [r for r in rows if len(r) == 3]
            for i in range(0, len(narrow), 2):
                pair = narrow[i:i + 2]
                r = label_cell(pair_widths[0], pair[0][0]) + value_cell(pair_widths[1], pair[0][1])
                if len(pair) == 2:
                    r += label_cell(pair_widths[2], pair[1][0]) + value_cell(pair_widths[3], pair[1][1])
                else:
                    r += cell(pair_widths[2] + pair_widths[3], paragraph(), None, 2)
                body.append(r)
            for text, name, _ in wide:
                body.append(label_cell(pair_widths[0], text) +
                            value_cell(sum(pair_widths[1:]), name, span=3))
            parts.append(table(pair_widths, keep_together(body)))
        elif layout == "wide":
            widths = [label_w, TEXT_WIDTH - label_w]
            body = [heading_row(title, 2, head_fill)] if title else []
            for text, name in rows:
                body.append(label_cell(widths[0], text) + value_cell(widths[1], name))
            parts.append(table(widths, keep_together(body)))
        elif layout == "columns":
            header, lines = rows
            n = len(header) - 1
            rest = TEXT_WIDTH - label_w
            widths = [label_w] + [rest // n] * (n - 1) + [rest - rest // n * (n - 1)]
            body = [heading_row(t, n + 1) for t in pending] + ([heading_row(title, n + 1, head_fill)] if title else [])
            body.append("".join(label_cell(w, t) for w, t in zip(widths, header)))
            for text, names in lines:
                body.append(label_cell(widths[0], text) +
                            "".join(value_cell(w, name) for w, name in zip(widths[1:], names)))
            parts.append(table(widths, keep_together(body)))
        elif layout == "calibration":
            body = [heading_row(title, 1),
                    label_cell(TEXT_WIDTH, "标定表数据"),
                    value_cell(TEXT_WIDTH, "calibration_data", size=SMALL_SIZE),
                    cell(TEXT_WIDTH, paragraph(bookmark("calibration_data_image"), align="center", exact=False))]
            parts.append(table([TEXT_WIDTH], body))
        pending = []
        parts.append(gap())
    parts.append('<w:sectPr><w:pgSz w:w="11906" w:h="16838"/>'
                 '<w:pgMar w:top="851" w:right="1134" w:bottom="851" w:left="1134" '
                 'w:header="567" w:footer="567" w:gutter="0"/></w:sectPr>')
    return "".join(parts)


NAMESPACES = (
    f'xmlns:w="{W_NS}" '
    'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
    'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" '
    'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
    'xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"')

HEADER = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'

FILES = {
    "[Content_Types].xml": HEADER +
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml"/>'
    '<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>'
    '<Override PartName="/word/settings.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"/>'
    '<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>'
    '<Override PartName="/docProps/app.xml" ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/>'
    '</Types>',
    "_rels/.rels": HEADER +
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>'
    '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>'
    '<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties" Target="docProps/app.xml"/>'
    '</Relationships>',
    "docProps/core.xml": HEADER +
    '<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" '
    'xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" '
    'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">'
    '<dc:title>点激光以太网出厂参数配置表</dc:title><dc:creator>Brevanta</dc:creator>'
    '</cp:coreProperties>',
    "docProps/app.xml": HEADER +
    '<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties">'
    '<Application>Brevanta</Application></Properties>',
    "word/_rels/document.xml.rels": HEADER +
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>'
    '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings" Target="settings.xml"/>'
    '</Relationships>',
    "word/settings.xml": HEADER +
    f'<w:settings xmlns:w="{W_NS}"><w:defaultTabStop w:val="420"/>'
    '<w:characterSpacingControl w:val="compressPunctuation"/></w:settings>',
    "word/styles.xml": HEADER +
    f'<w:styles xmlns:w="{W_NS}"><w:docDefaults><w:rPrDefault><w:rPr>'
    '<w:rFonts w:ascii="Arial" w:hAnsi="Arial" w:eastAsia="等线" w:cs="Arial"/>'
    f'<w:sz w:val="{FONT_SIZE}"/><w:szCs w:val="{FONT_SIZE}"/><w:lang w:val="en-US" w:eastAsia="zh-CN"/>'
    '</w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="auto"/>'
    '</w:pPr></w:pPrDefault></w:docDefaults>'
    '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/></w:style>'
    '<w:style w:type="table" w:default="1" w:styleId="TableNormal"><w:name w:val="Normal Table"/>'
    '<w:tblPr><w:tblInd w:w="0" w:type="dxa"/><w:tblCellMar><w:top w:w="0" w:type="dxa"/>'
    '<w:left w:w="108" w:type="dxa"/><w:bottom w:w="0" w:type="dxa"/><w:right w:w="108" w:type="dxa"/>'
    '</w:tblCellMar></w:tblPr></w:style></w:styles>',
}


def main():
    FILES["word/document.xml"] = HEADER + f'<w:document {NAMESPACES}><w:body>{build_body()}</w:body></w:document>'
    with zipfile.ZipFile(OUT, "w", zipfile.ZIP_DEFLATED) as z:
        for name in ["[Content_Types].xml", "_rels/.rels", "docProps/core.xml", "docProps/app.xml",
                     "word/document.xml", "word/_rels/document.xml.rels", "word/styles.xml",
                     "word/settings.xml"]:
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, FILES[name].encode("utf-8"))
    print(f"{OUT.name}: {bookmark_id} bookmarks")


if __name__ == "__main__":
    main()
