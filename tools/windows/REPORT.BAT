@echo off
rem The teacher's report of a class: drop the lesson file and the protocols
rem (or a folder of them) onto this file together. The report is written as
rem REPORT.html beside the first protocol and opened in the browser.
chcp 65001 >nul
set "lesson="
set "protocols="
set "first="
rem One name at a time, through shift: the cmd of Wine adds a stray letter
rem to a name with letters beyond ASCII in a for loop over all the arguments.
:next
if "%~1"=="" goto taken
call :take "%~1"
shift
goto next
:taken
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
if not defined REPORT_NO_OPEN start "" "%first%REPORT.html"
exit /b 0

rem One dropped name: a folder gives its protocols, a .kve or .toml file is
rem the lesson, any other file a protocol.
:take
if exist "%~f1\*" goto take_folder
if /i "%~x1"==".kve" goto take_lesson
if /i "%~x1"==".toml" goto take_lesson
call :protocol "%~1"
goto :eof
:take_lesson
set "lesson=%~f1"
goto :eof
:take_folder
pushd "%~f1"
for %%P in (*.txt) do call :protocol "%%~fP"
popd
goto :eof

:protocol
set protocols=%protocols% "%~f1"
if not defined first set "first=%~dp1"
goto :eof
