@echo off
rem Varnel installer: unattended new install, for deployment systems (a Group Policy start-up
rem script, a configuration manager, an Intune Win32 app, a batch file run over the network).
rem
rem   install.cmd [/edition:insurer or prefecture] [/drive:X:] [/backup:auto, yes or no] [/log:PATH]
rem               [/removemedium]
rem
rem /quiet and /new given again (as for other installers) are taken once.
rem Place: the folder deploy at the root of the install medium (scripts/medium.sh puts it there),
rem or the root itself, beside DOORMAN.EXE and Doorman.lst. It starts the medium's DOORMAN.EXE
rem with /quiet /new and the switches given, and ends with Doorman's exit code: 0 installed (or
rem this or a newer version already was), 1618 another installation or a guarded program runs (try
rem again later), 2 wrong switches, 3 no Doorman.lst (or no DOORMAN.EXE for this file), 5 a step
rem failed, 7 installed but the medium not removed, 8 refused (the previous version is missing),
rem 9 no private result folder, 1 an internal error. Nothing is shown and nothing waits. Doorman
rem writes its log to PATH (a relative PATH below its log folder), by default to Doorman.log in
rem the folder Varnel\Logs of ProgramData.
setlocal
set "medium_dir=%~dp0"
if not exist "%medium_dir%DOORMAN.EXE" set "medium_dir=%~dp0..\"
if not exist "%medium_dir%DOORMAN.EXE" goto no_doorman
rem Doorman takes the medium from its own folder, a share's path included; the current folder
rem stays as it is (no temporary drive letter that would vanish while the remover works).
set "rest="
:next_argument
if "%~1"=="" goto run
if /i "%~1"=="/quiet" goto skip_argument
if /i "%~1"=="-quiet" goto skip_argument
if /i "%~1"=="/new" goto skip_argument
if /i "%~1"=="-new" goto skip_argument
set rest=%rest% %1
:skip_argument
shift
goto next_argument

:run
"%medium_dir%DOORMAN.EXE" /quiet /new%rest%
set "doorman_exit=%ERRORLEVEL%"
exit /b %doorman_exit%

:no_doorman
echo install.cmd: no DOORMAN.EXE in %~dp0 or in the folder above it 1>&2
exit /b 3
