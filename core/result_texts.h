#pragma once
// The texts people see as the outcome of a use case, defined once for both front ends.
// GBK, as the service and the original client write them.

namespace corvane::core {

inline constexpr const char* TEXT_UPLOADING = "\xD5\xFD\xD4\xDA\xC9\xCF\xB4\xAB...";                 /* 正在上传... */
inline constexpr const char* TEXT_UPLOAD_DONE = "\xCE\xC4\xBC\xFE\xC9\xCF\xB4\xAB\xCD\xEA\xB3\xC9";   /* 文件上传完成 */
inline constexpr const char* TEXT_UPLOAD_FAILED = "\xCE\xC4\xBC\xFE\xC9\xCF\xB4\xAB\xCA\xA7\xB0\xDC"; /* 文件上传失败 */
inline constexpr const char* TEXT_DOWNLOADING = "\xD5\xFD\xD4\xDA\xCF\xC2\xD4\xD8...";               /* 正在下载... */
inline constexpr const char* TEXT_DOWNLOAD_DONE = "\xCE\xC4\xBC\xFE\xCF\xC2\xD4\xD8\xCD\xEA\xB3\xC9"; /* 文件下载完成 */
inline constexpr const char* TEXT_DOWNLOAD_FAILED = "\xCE\xC4\xBC\xFE\xCF\xC2\xD4\xD8\xCA\xA7\xB0\xDC"; /* 文件下载失败 */
inline constexpr const char* TEXT_UPLOAD_TOO_LARGE =
    "\xC9\xCF\xB4\xAB\xCE\xC4\xBC\xFE\xB9\xFD\xB4\xF3\xA3\xAC\xCF\xDE\xD6\xC6" "15MB\xC4\xDA"; /* 上传文件过大，限制15MB内 */
inline constexpr const char* TEXT_UPLOADED_PREFIX = "\xD2\xD1\xC9\xCF\xB4\xAB\xA3\xBA";   /* 已上传： */
inline constexpr const char* TEXT_DOWNLOADED_PREFIX = "\xD2\xD1\xCF\xC2\xD4\xD8\xA3\xBA"; /* 已下载： */
inline constexpr const char* TEXT_WAITING = "\xB5\xC8\xB4\xFD\xD6\xD0";                   /* 等待中 */
inline constexpr const char* TEXT_PAUSED = "\xD2\xD1\xD4\xDD\xCD\xA3";                    /* 已暂停 */
inline constexpr const char* TEXT_CANCELLED = "\xD2\xD1\xC8\xA1\xCF\xFB";                 /* 已取消 */

inline constexpr const char* TEXT_FILES_LOADED = "\xCE\xC4\xBC\xFE\xBB\xF1\xC8\xA1\xCD\xEA\xB3\xC9"; /* 文件获取完成 */
inline constexpr const char* TEXT_OPERATION_CANCELLED = "\xB2\xD9\xD7\xF7\xD2\xD1\xC8\xA1\xCF\xFB"; /* 操作已取消 */
inline constexpr const char* TEXT_WRONG_ACCESS_PASSWORD = "\xB7\xC3\xCE\xCA\xC3\xDC\xC2\xEB\xB4\xED\xCE\xF3"; /* 访问密码错误 */
inline constexpr const char* TEXT_NOT_REACHED = "\xCE\xDE\xB7\xA8\xC1\xAC\xBD\xD3\xB7\xFE\xCE\xF1\xC6\xF7"; /* 无法连接服务器 */

}  // namespace corvane::core
