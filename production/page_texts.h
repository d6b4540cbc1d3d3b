// The production page's fixed texts: the five texts of its status line, the
// captions its buttons change between, and messages two operations share.
#pragma once

inline constexpr const char* kStatusIdle = "空闲，未连接.";
inline constexpr const char* kStatusConnecting = "忙碌，连接中……";
inline constexpr const char* kStatusSendingPassword = "忙碌，系统密码发送中……";
inline constexpr const char* kStatusAwaitingAuth = "忙碌，等待认证中……";
inline constexpr const char* kStatusConnected = "忙碌，保持连接.";

// Connect, and the same button while a refused password waits to be sent again.
inline constexpr const char* kCaptionConnect = "连接";
inline constexpr const char* kCaptionSendPassword = "发送";
// The telnet button offers the action that would change the service's state.
inline constexpr const char* kCaptionTelnetStart = "启动INETD";
inline constexpr const char* kCaptionTelnetStop = "关闭INETD";
// The upgrade button, and the same button once the box has started upgrading.
inline constexpr const char* kCaptionUpgrade = "升级MTD";
inline constexpr const char* kCaptionFetchUpgradeInfo = "获取升级信息";
// The partition list before a choice.
inline constexpr const char* kPartitionUnchosen = "选择";

// A serial number whose check byte is wrong: the self-test's verdict, and why configure sends nothing.
inline constexpr const char* kSerialCheckFailedText = "序列号校验失败!!!";
