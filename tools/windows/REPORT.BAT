@echo off
rem The teacher's report of a class: drop the lesson file and the protocols
rem (or a folder of them) onto this file together. The report is written as
rem REPORT.html beside the first protocol and opened in the browser.
chcp 65001 >nul
setlocal EnableDelayedExpansion
set "lesson="
set "protocols="
set "first="
for %%A in (%*) do (
  if exist "%%~A\*" (
    for %%P in ("%%~A\*.txt") do (
      set protocols=!protocols! "%%~fP"
      if not defined first set "first=%%~dpP"
    )
  ) else if /i "%%~xA"==".kve" (
    set "lesson=%%~fA"
  ) else if /i "%%~xA"==".toml" (
    set "lesson=%%~fA"
  ) else (
    set protocols=!protocols! "%%~fA"
    if not defined first set "first=%%~dpA"
  )
)
if not defined lesson (
  echo Перетащите на REPORT.BAT файл урока ^(.kve или .toml^) вместе с протоколами
  echo или с папкой протоколов.
  pause
  exit /b 1
)
if not defined first (
  echo Не найдено ни одного протокола: перетащите файлы протоколов ^(.txt^)
  echo или папку с ними вместе с файлом урока.
  pause
  exit /b 1
)
cd /d "%~dp0"
kvtool.exe report "%lesson%" %protocols% -o "%first%REPORT.html"
if errorlevel 1 (
  pause
  exit /b 1
)
echo Отчёт записан: %first%REPORT.html
start "" "%first%REPORT.html"
