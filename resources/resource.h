// Resource identifiers of the station's user interface: dialog templates,
// their controls, the icon and the string table.
//
// A control is found in its template by its id (the accessible description
// of the widget, see dialog_*.ui). The same number names different controls
// in different templates, so the controls of the configuration pages carry a
// page prefix (BASIC, WLAN/ACS, DRM/IRDETO/VMX, VF).
#pragma once

// ---------------------------------------------------------------------------
// Dialog templates
// ---------------------------------------------------------------------------
inline constexpr int IDD_MAIN = 102;              // main window
inline constexpr int IDD_WLAN_PAGE = 107;         // "  WLAN && 网管配置信息 "
inline constexpr int IDD_PRODUCTION_PAGE = 129;   // "-", the production page
inline constexpr int IDD_BASIC_PAGE = 130;        // "基本配置信息"
inline constexpr int IDD_DRM_PAGE = 132;          // "DRM配置"
inline constexpr int IDD_VF_PAGE = 133;           // "可视电话配置"
inline constexpr int IDD_UPGRADE_PASSWORD = 135;  // upgrade password dialog

// ---------------------------------------------------------------------------
// Icon and strings
// ---------------------------------------------------------------------------
inline constexpr int IDI_MAIN = 128;              // application icon, ":/icon_128.png"
inline constexpr int IDS_SOCKETS_FAILED = 103;    // text in strings.h

// ---------------------------------------------------------------------------
// Main window (102)
// ---------------------------------------------------------------------------
inline constexpr int IDC_CFG_FILE_NAME = 1001;    // edit, read-only: path of the configuration file
inline constexpr int IDC_BROWSE = 1002;           // "浏览"
inline constexpr int IDC_CLOSE = 1003;            // "关闭"

// ---------------------------------------------------------------------------
// Production page (129)
// ---------------------------------------------------------------------------
// Connection
inline constexpr int IDC_BOX_IP = 1010;           // IP address of the box to connect to
inline constexpr int IDC_PASSWORD = 1011;         // system password (password style)
inline constexpr int IDC_CONNECT = 1012;          // "连接" / "发送"
inline constexpr int IDC_DISCONNECT = 1013;       // "断开"
inline constexpr int IDC_TELNET = 1014;           // "启动INETD" / "关闭INETD"
inline constexpr int IDC_STATUS = 1015;           // status line, read-only
inline constexpr int IDC_MODEL = 1032;            // model of the connected box, read-only
// Group "修改信息": the per-unit values
inline constexpr int IDC_MAC = 1016;              // MAC address, read-only
inline constexpr int IDC_UNIT_IP = 1017;          // IP address given to the box
inline constexpr int IDC_SERIAL = 1018;           // product serial number
inline constexpr int IDC_AUTO_MAC = 1019;         // hidden check box "MAC 自动增加"
inline constexpr int IDC_AUTO_IP = 1020;          // hidden check box "IP  自动增加"
inline constexpr int IDC_AUTO_ID = 1021;          // hidden check box "ID 自动增加"
inline constexpr int IDC_CONFIGURE = 1022;        // "配置"
inline constexpr int IDC_REBOOT = 1023;           // "重启"
inline constexpr int IDC_BATCH = 1097;            // batch number, created disabled
inline constexpr int IDC_MAKE_SERIAL = 1098;      // "生成序列号", created disabled
// Group "自检": self-test results
inline constexpr int IDC_SELF_TEST = 1024;        // "自检"
inline constexpr int IDC_ST_MAC = 1025;
inline constexpr int IDC_ST_USB1 = 1026;
inline constexpr int IDC_ST_USB2 = 1027;
inline constexpr int IDC_ST_USB_COUNT = 1028;
inline constexpr int IDC_ST_NET_TYPE = 1029;
inline constexpr int IDC_ST_IP = 1030;            // IP address control
inline constexpr int IDC_ST_HOME_PAGE = 1031;
inline constexpr int IDC_ST_SERIAL = 1099;
inline constexpr int IDC_ST_SMARTCARD = 1102;
inline constexpr int IDC_ST_BLOCK_STATUS = 1145;  // created disabled
inline constexpr int IDC_ST_BAD_BLOCKS = 1146;    // created disabled
// Flash partition upgrade
inline constexpr int IDC_UPGRADE_MTD = 1130;      // "升级MTD" / "获取升级信息"
inline constexpr int IDC_UPGRADE_URL = 1131;
inline constexpr int IDC_PARTITION = 1135;        // editable: "选择", "  1" ... "  9"

// ---------------------------------------------------------------------------
// Upgrade password dialog (135); its buttons are IDOK (1) and IDCANCEL (2)
// ---------------------------------------------------------------------------
inline constexpr int IDC_UPGRADE_PASSWORD = 1129; // password style

// ---------------------------------------------------------------------------
// Basic configuration page (130). Every id from IDC_BASIC_FIRST to
// IDC_BASIC_LAST shows record data, and so does IDC_BASIC_DHCP_AUTH.
// ---------------------------------------------------------------------------
// Group "网络"
inline constexpr int IDC_BASIC_MAC = 1051;
inline constexpr int IDC_BASIC_PPPOE = 1052;           // radio group "接入方式", NetType 0
inline constexpr int IDC_BASIC_DHCP = 1053;            // NetType 1
inline constexpr int IDC_BASIC_DHCP_PLUS = 1054;       // NetType 2, hidden
inline constexpr int IDC_BASIC_LAN = 1055;             // NetType 3
inline constexpr int IDC_BASIC_PPPOE_USER = 1056;
inline constexpr int IDC_BASIC_DHCPP_USER = 1057;      // hidden
inline constexpr int IDC_BASIC_PPPOE_PASSWORD = 1058;  // shown unmasked
inline constexpr int IDC_BASIC_DHCPP_PASSWORD = 1059;  // hidden
inline constexpr int IDC_BASIC_IDLE_NEVER = 1060;      // hidden radio group "空闲断开", ConTimeout / 15 = 0
inline constexpr int IDC_BASIC_IDLE_15MIN = 1061;      // 1
inline constexpr int IDC_BASIC_IDLE_30MIN = 1062;      // 2
inline constexpr int IDC_BASIC_IDLE_1HOUR = 1063;      // 3
inline constexpr int IDC_BASIC_IP = 1064;              // IP address controls
inline constexpr int IDC_BASIC_NETMASK = 1065;
inline constexpr int IDC_BASIC_GATEWAY = 1066;
inline constexpr int IDC_BASIC_DNS = 1067;
// Group "服务器"
inline constexpr int IDC_BASIC_HOME_PAGE = 1068;
inline constexpr int IDC_BASIC_VERSION_SERVER = 1069;
inline constexpr int IDC_BASIC_CONFIG_SERVER = 1070;
inline constexpr int IDC_BASIC_TIME_SERVER = 1071;
inline constexpr int IDC_BASIC_TIME_ZONE = 1072;       // drop-down list
inline constexpr int IDC_BASIC_PROXY_FLAG = 1073;      // hidden check box "启用代理"
inline constexpr int IDC_BASIC_ACCEPT_COOKIE = 1074;   // hidden check box "接收COOKIE"
// Group "特性设置"
inline constexpr int IDC_BASIC_PROXY_HTTP_IP = 1075;   // hidden IP address controls
inline constexpr int IDC_BASIC_PROXY_FTP_IP = 1076;
inline constexpr int IDC_BASIC_PROXY_SECURE_IP = 1077;
inline constexpr int IDC_BASIC_DOG_VALUE = 1078;       // hidden numeric edits
inline constexpr int IDC_BASIC_UPDATE_VALUE = 1079;
inline constexpr int IDC_BASIC_FAST_VALUE = 1080;
inline constexpr int IDC_BASIC_PROXY_EXCEPT = 1081;    // hidden edit
inline constexpr int IDC_BASIC_WATCHDOG = 1126;        // "启动看门狗"
inline constexpr int IDC_BASIC_BOOT_UPGRADE = 1127;    // "启动开机升级"
inline constexpr int IDC_BASIC_FAST_SEND = 1128;       // "启用快发机制"
inline constexpr int IDC_BASIC_DUAL_STACK_OFF = 1142;  // "关闭双栈"
inline constexpr int IDC_BASIC_DHCP_AUTH = 1144;       // "启动DHCP鉴权"
// Group "产品"
inline constexpr int IDC_BASIC_PRODUCT_ID = 1082;
inline constexpr int IDC_BASIC_AUC_LICENCE = 1083;
// Group "其它"
inline constexpr int IDC_BASIC_LANGUAGE = 1084;        // drop-down lists
inline constexpr int IDC_BASIC_TV_STANDARD = 1085;
inline constexpr int IDC_BASIC_OPERATOR = 1086;
// Group "业务帐号"
inline constexpr int IDC_BASIC_SERVICE_USER = 1087;
inline constexpr int IDC_BASIC_SERVICE_PASSWORD = 1088; // password style

inline constexpr int IDC_BASIC_FIRST = IDC_BASIC_MAC;
inline constexpr int IDC_BASIC_LAST = IDC_BASIC_SERVICE_PASSWORD;

// ---------------------------------------------------------------------------
// WLAN and TR-069 page (107); every control is created disabled
// ---------------------------------------------------------------------------
inline constexpr int IDC_WLAN_ENABLE = 1074;      // check box "启用WLAN无线接入 "
inline constexpr int IDC_WLAN_NETWORK = 1087;     // editable list with two empty items
inline constexpr int IDC_WLAN_SEARCH_AP = 1021;   // "搜索AP列表", no action
inline constexpr int IDC_WLAN_ENCRYPTION = 1088;  // drop-down list "Disable", "WEP"
inline constexpr int IDC_WLAN_KEY = 1016;
inline constexpr int IDC_ACS_ADDRESS = 1017;
inline constexpr int IDC_ACS_USER = 1018;
inline constexpr int IDC_ACS_PASSWORD = 1019;     // shown unmasked
inline constexpr int IDC_CFG_VERSION = 1020;

// ---------------------------------------------------------------------------
// DRM page (132)
// ---------------------------------------------------------------------------
inline constexpr int IDC_DRM_SUPPLIER = 1087;     // drop-down list "none", "Orvik", "Irdeto", "Verimatrix"
// Group "Irdeto Drm": never filled
inline constexpr int IDC_IRDETO_CA_ADDR = 1115;
inline constexpr int IDC_IRDETO_CA_PORT = 1055;
inline constexpr int IDC_IRDETO_DOWNLOAD_ADDR = 1095;
inline constexpr int IDC_IRDETO_DOWNLOAD_PORT = 1096;
inline constexpr int IDC_IRDETO_SECURITY_ADDR = 1097;
inline constexpr int IDC_IRDETO_SECURITY_PORT = 1098;
inline constexpr int IDC_IRDETO_PIN = 1099;
// Group "Verimatrix Drm"
inline constexpr int IDC_VMX_CA_ADDR = 1053;      // CA_VCISVRAddr
inline constexpr int IDC_VMX_CA_PORT = 1056;      // CA_VCISVRPort

// ---------------------------------------------------------------------------
// Videophone page (133)
// ---------------------------------------------------------------------------
// Group "蓝牙设置"
inline constexpr int IDC_VF_BTMAC = 1125;         // created disabled, shown only
inline constexpr int IDC_VF_BTNAME = 1104;
inline constexpr int IDC_VF_PIN = 1105;
// Group "摄像头设置". Named after their labels; the rows are paired crosswise
// with the record: "白平衡" shows brightness, "亮度" shows whiteness.
inline constexpr int IDC_VF_WHITE_BALANCE = 1106;
inline constexpr int IDC_VF_BRIGHTNESS = 1107;
inline constexpr int IDC_VF_CONTRAST = 1108;
inline constexpr int IDC_VF_SATURATION = 1109;
// Group "呼叫参数设置"
inline constexpr int IDC_VF_NICKNAME = 1114;
inline constexpr int IDC_VF_NUMBER = 1115;
inline constexpr int IDC_VF_PASSWORD = 1116;      // shown unmasked
inline constexpr int IDC_VF_SEND_VIDEO = 1122;
inline constexpr int IDC_VF_LINK_TEST = 1123;
inline constexpr int IDC_VF_CALL_IP = 1124;
inline constexpr int IDC_VF_AUDIO_OUT = 1117;     // editable: "0手柄输出", "1电视输出"
inline constexpr int IDC_VF_CALL_RATE = 1118;
inline constexpr int IDC_VF_CALL_PORT = 1119;
inline constexpr int IDC_VF_HINT = 1121;          // editable, three items
// Group "静态"
inline constexpr int IDC_VF_PROXY_ADDR = 1112;    // IP address control
inline constexpr int IDC_VF_PROXY_PORT = 1110;
inline constexpr int IDC_VF_REGISTRAR_ADDR = 1113; // IP address control
inline constexpr int IDC_VF_REGISTRAR_PORT = 1111;
