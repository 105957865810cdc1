<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- English for the fixed texts the windows show. The sources are the program's own
     Chinese texts (the GBK constants, here in UTF-8), byte for byte: blanks count. -->
<TS version="2.1" language="en_GB" sourcelanguage="zh_CN">
<context>
    <name>Corvane</name>
    <message>
        <source>Corvane个人云网盘客户端版</source>
        <translation>Corvane Personal Cloud Disk Client</translation>
    </message>
    <message>
        <source>网盘目录</source>
        <translation>Cloud folders</translation>
    </message>
    <message>
        <source>下载任务</source>
        <translation>Transfers</translation>
    </message>
    <message>
        <source> 提示信息:</source>
        <translation> Info:</translation>
    </message>
    <message>
        <source>权限:</source>
        <translation>Rights:</translation>
    </message>
    <message>
        <source>空间:---M 剩余:---M 在线:-人</source>
        <translation>Space: ---M Free: ---M Online: -</translation>
    </message>
    <message>
        <source>正在加载中...</source>
        <translation>Loading...</translation>
    </message>
    <message>
        <source>右键菜单</source>
        <translation>Context menu</translation>
    </message>
    <message>
        <source>刷新目录</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>删    除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>编    辑</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>复制地址</source>
        <translation>Copy address</translation>
    </message>
    <message>
        <source>文件名称</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>修改时间</source>
        <translation>Modified</translation>
    </message>
    <message>
        <source>属性ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>下载/上传文件名称</source>
        <translation>File</translation>
    </message>
    <message>
        <source>下载/上传进度(%)</source>
        <translation>Progress (%)</translation>
    </message>
    <message>
        <source>上传/下载速度(KB)</source>
        <translation>Speed (KB)</translation>
    </message>
    <message>
        <source>任务名称(下载/上传)</source>
        <translation>State</translation>
    </message>
    <message>
        <source>剩余时间</source>
        <translation>Time left</translation>
    </message>
    <message>
        <source>选择要上传的文件</source>
        <translation>Choose a file to upload</translation>
    </message>
    <message>
        <source>所有文件(*.*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <source>正在登录...</source>
        <translation>Logging in...</translation>
    </message>
    <message>
        <source>管理员身份</source>
        <translation>Owner</translation>
    </message>
    <message>
        <source>游客身份</source>
        <translation>Visitor</translation>
    </message>
    <message>
        <source>云用户注销成功</source>
        <translation>Logged out</translation>
    </message>
    <message>
        <source>登录取消了</source>
        <translation>Login cancelled</translation>
    </message>
    <message>
        <source>是否确定要退出?</source>
        <translation>Do you really want to quit?</translation>
    </message>
    <message>
        <source>目录获取完成</source>
        <translation>Folders loaded</translation>
    </message>
    <message>
        <source>文件获取完成</source>
        <translation>Files loaded</translation>
    </message>
    <message>
        <source>加密文件夹</source>
        <translation>Protected folder</translation>
    </message>
    <message>
        <source>上传</source>
        <translation>Upload</translation>
    </message>
    <message>
        <source>下载</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>新建目录</source>
        <translation>New folder</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>任务列表</source>
        <translation>Tasks</translation>
    </message>
    <message>
        <source>在线列表</source>
        <translation>Online</translation>
    </message>
    <message>
        <source>下载记录</source>
        <translation>Downloads</translation>
    </message>
    <message>
        <source>恢复删除</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>登录</source>
        <translation>Log in</translation>
    </message>
    <message>
        <source>注销</source>
        <translation>Log out</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>云存储登录界面</source>
        <translation>Cloud storage login</translation>
    </message>
    <message>
        <source>云用户：</source>
        <translation>Account:</translation>
    </message>
    <message>
        <source>云密码：</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>注册云账号</source>
        <translation>Register</translation>
    </message>
    <message>
        <source>找回密码</source>
        <translation>Recover password</translation>
    </message>
    <message>
        <source>下次是否自动登录</source>
        <translation>Log in automatically next time</translation>
    </message>
    <message>
        <source>登 录</source>
        <translation>Log in</translation>
    </message>
    <message>
        <source>云用户和密码不能为空</source>
        <translation>Account and password must not be empty</translation>
    </message>
    <message>
        <source> 请输入验证码</source>
        <translation> Enter the captcha</translation>
    </message>
    <message>
        <source> 请输入访问密码</source>
        <translation> Enter the access password</translation>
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
        <source>是(&amp;Y)</source>
        <translation>&amp;Yes</translation>
    </message>
    <message>
        <source>否(&amp;N)</source>
        <translation>&amp;No</translation>
    </message>
    <message>
        <source>信息：</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>继续</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>清除已完成</source>
        <translation>Clear finished</translation>
    </message>
    <message>
        <source>打开文件</source>
        <translation>Open file</translation>
    </message>
    <message>
        <source>打开所在文件夹</source>
        <translation>Open containing folder</translation>
    </message>
    <message>
        <source>登录成功</source>
        <translation>Logged in</translation>
    </message>
    <message>
        <source>密码不能空</source>
        <translation>Password must not be empty</translation>
    </message>
    <message>
        <source>放弃登录</source>
        <translation>Login abandoned</translation>
    </message>
    <message>
        <source>密码输入不正确</source>
        <translation>Wrong password</translation>
    </message>
    <message>
        <source>账号不存在</source>
        <translation>No such account</translation>
    </message>
    <message>
        <source>登录失败</source>
        <translation>Login failed</translation>
    </message>
    <message>
        <source>无查看文件列表权限</source>
        <translation>No right to list the files</translation>
    </message>
    <message>
        <source>访问密码错误</source>
        <translation>Wrong access password</translation>
    </message>
    <message>
        <source>无法连接服务器</source>
        <translation>Cannot reach the server</translation>
    </message>
    <message>
        <source>操作已取消</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>正在上传...</source>
        <translation>Uploading...</translation>
    </message>
    <message>
        <source>文件上传完成</source>
        <translation>Upload finished</translation>
    </message>
    <message>
        <source>文件上传失败</source>
        <translation>Upload failed</translation>
    </message>
    <message>
        <source>正在下载...</source>
        <translation>Downloading...</translation>
    </message>
    <message>
        <source>文件下载完成</source>
        <translation>Download finished</translation>
    </message>
    <message>
        <source>文件下载失败</source>
        <translation>Download failed</translation>
    </message>
    <message>
        <source>上传文件过大，限制15MB内</source>
        <translation>File too large: at most 15 MB</translation>
    </message>
    <message>
        <source>等待中</source>
        <translation>Waiting</translation>
    </message>
    <message>
        <source>已暂停</source>
        <translation>Paused</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>开始上传</source>
        <translation>Upload started</translation>
    </message>
    <message>
        <source>这个你都敢删除啊</source>
        <translation>This cannot be deleted</translation>
    </message>
    <message>
        <source>文件删除成功</source>
        <translation>File deleted</translation>
    </message>
    <message>
        <source>文件删除失败</source>
        <translation>File not deleted</translation>
    </message>
    <message>
        <source>请输入创建目录名称</source>
        <translation>Name of the new folder</translation>
    </message>
    <message>
        <source>请输入创建子目录名称</source>
        <translation>Name of the new sub-folder</translation>
    </message>
    <message>
        <source>创建子目录必须要有文件存在，是否上传文件？</source>
        <translation>A sub-folder needs a file in it. Upload a file?</translation>
    </message>
    <message>
        <source>子目录下是不能在创建子目录的</source>
        <translation>A sub-folder cannot hold another sub-folder</translation>
    </message>
    <message>
        <source>目录创建成功</source>
        <translation>Folder created</translation>
    </message>
    <message>
        <source>目录创建失败</source>
        <translation>Folder not created</translation>
    </message>
    <message>
        <source>目录名称已存在</source>
        <translation>A folder of that name exists</translation>
    </message>
    <message>
        <source>编辑目录数据</source>
        <translation>Edit folder</translation>
    </message>
    <message>
        <source>编辑子目录数据</source>
        <translation>Edit sub-folder</translation>
    </message>
    <message>
        <source>编辑文件数据</source>
        <translation>Edit file</translation>
    </message>
    <message>
        <source>文件编辑成功</source>
        <translation>File changed</translation>
    </message>
    <message>
        <source>文件编辑失败</source>
        <translation>File not changed</translation>
    </message>
    <message>
        <source>目录编辑成功</source>
        <translation>Folder changed</translation>
    </message>
    <message>
        <source>目录编辑失败</source>
        <translation>Folder not changed</translation>
    </message>
    <message>
        <source>子目录编辑成功</source>
        <translation>Sub-folder changed</translation>
    </message>
    <message>
        <source>子目录编辑失败</source>
        <translation>Sub-folder not changed</translation>
    </message>
    <message>
        <source>正在生成下载地址...</source>
        <translation>Making the download address...</translation>
    </message>
    <message>
        <source>下载地址已复制到剪辑版</source>
        <translation>Download address copied to the clipboard</translation>
    </message>
    <message>
        <source>请选择要上传到的目录</source>
        <translation>Choose the folder to upload to</translation>
    </message>
    <message>
        <source>请选择文件在下载</source>
        <translation>Choose a file to download</translation>
    </message>
    <message>
        <source>名称不能为空</source>
        <translation>The name must not be empty</translation>
    </message>
    <message>
        <source>名称过长</source>
        <translation>The name is too long</translation>
    </message>
    <message>
        <source>名称含有不允许的字符</source>
        <translation>The name holds a character that is not allowed</translation>
    </message>
    <message>
        <source>返回上一级</source>
        <translation>Up one level</translation>
    </message>
    <message>
        <source>验证码不正确</source>
        <translation>Wrong captcha</translation>
    </message>
    <message>
        <source>注册验证码错误</source>
        <translation>Wrong registration captcha</translation>
    </message>
    <message>
        <source>注册失败：无法连接服务器</source>
        <translation>Registration failed: cannot reach the server</translation>
    </message>
    <message>
        <source>您空间内没有查询到5天内删除的文件。</source>
        <translation>No files were deleted from your space in the last 5 days.</translation>
    </message>
    <message>
        <source>空间文件更新提示</source>
        <translation>Space changes</translation>
    </message>
    <message>
        <source>清空记录</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>关 闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source> 空间在线列表</source>
        <translation> Visitors online</translation>
    </message>
    <message>
        <source>编号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>IP 值</source>
        <translation>IP</translation>
    </message>
    <message>
        <source>进入时间</source>
        <translation>Arrived</translation>
    </message>
    <message>
        <source>在线时间</source>
        <translation>Online for</translation>
    </message>
    <message>
        <source> 注册</source>
        <translation> Register</translation>
    </message>
    <message>
        <source>用户：</source>
        <translation>Account:</translation>
    </message>
    <message>
        <source>密码：</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>邮箱：</source>
        <translation>E-mail:</translation>
    </message>
    <message>
        <source>注 册</source>
        <translation>Register</translation>
    </message>
    <message>
        <source>取 消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>下载时间</source>
        <translation>Downloaded</translation>
    </message>
    <message>
        <source>下载人IP</source>
        <translation>Downloader IP</translation>
    </message>
    <message>
        <source>文件名</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>下载量</source>
        <translation>Amount</translation>
    </message>
    <message>
        <source>下载速度</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>用时</source>
        <translation>Time taken</translation>
    </message>
    <message>
        <source>文件大小</source>
        <translation>File size</translation>
    </message>
    <message>
        <source>删除时间</source>
        <translation>Deleted</translation>
    </message>
    <message>
        <source>恢复全部删除文件</source>
        <translation>Restore all deleted files</translation>
    </message>
    <message>
        <source>目录名称：</source>
        <translation>Folder name:</translation>
    </message>
    <message>
        <source>目录密码：</source>
        <translation>Folder password:</translation>
    </message>
    <message>
        <source>提示：密码可以为空</source>
        <translation>Hint: the password may be empty</translation>
    </message>
    <message>
        <source>确 定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>创建目录</source>
        <translation>Create folder</translation>
    </message>
    <message>
        <source>创建子目录</source>
        <translation>Create sub-folder</translation>
    </message>
    <message>
        <source>目录重命名</source>
        <translation>Rename folder</translation>
    </message>
    <message>
        <source>文件重命名</source>
        <translation>Rename file</translation>
    </message>
    <message>
        <source>编辑子目录</source>
        <translation>Edit sub-folder</translation>
    </message>
    <message>
        <source>验证码图片获取失败：</source>
        <translation>Captcha picture not loaded: </translation>
    </message>
    <message>
        <source>点击重试</source>
        <translation>Click to retry</translation>
    </message>
    <message>
        <source>重试</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>下载目录：</source>
        <translation>Download folder:</translation>
    </message>
    <message>
        <source>浏览...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>选择下载目录</source>
        <translation>Choose the download folder</translation>
    </message>
    <message>
        <source>同时传输任务数：</source>
        <translation>Transfers at once:</translation>
    </message>
    <message>
        <source>界面语言：</source>
        <translation>Language:</translation>
    </message>
    <message>
        <source>跟随系统</source>
        <translation>Same as the system</translation>
    </message>
    <message>
        <source>中文</source>
        <translation>中文</translation>
    </message>
    <message>
        <source>下载目录名称含有无法保存的字符</source>
        <translation>The download folder's name holds characters that cannot be stored</translation>
    </message>
    <message>
        <source>关于...</source>
        <translation>About...</translation>
    </message>
    <message>
        <source>关于 Corvane</source>
        <translation>About Corvane</translation>
    </message>
    <message>
        <source>版本：</source>
        <translation>Version: </translation>
    </message>
    <message>
        <source>Corvane 个人云网盘的桌面客户端</source>
        <translation>The desktop client of the Corvane personal cloud disk</translation>
    </message>
    <message>
        <source>本程序是自由软件：您可以按自由软件基金会发布的 GNU 通用公共许可证第 2 版或（由您选择）任何更高版本的条款重新发布和修改它。本程序不提供任何担保。</source>
        <translation>This program is free software: you can redistribute it and/or modify it under the terms of the GNU General Public License as published by the Free Software Foundation, either version 2 of the License, or (at your option) any later version. It comes with no warranty.</translation>
    </message>
</context>
</TS>
