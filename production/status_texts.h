// The five texts of the production page's status line.
#pragma once

inline constexpr const char* kStatusIdle = "空闲，未连接.";
inline constexpr const char* kStatusConnecting = "忙碌，连接中……";
inline constexpr const char* kStatusSendingPassword = "忙碌，系统密码发送中……";
inline constexpr const char* kStatusAwaitingAuth = "忙碌，等待认证中……";
inline constexpr const char* kStatusConnected = "忙碌，保持连接.";
