// What the end-to-end tests of vantrel-mcp share: the built programs (paths
// from the environment CTest sets), a simulated application on a private
// socket, and an SDK client that checks every result against its tool's
// output schema with both the SDK's draft-07 validator and a draft 2020-12 one.
//
// When VANTREL_WINE names the wine loader (scripts/check-windows), the programs
// are the Windows build's, run by wine in WINEPREFIX against a simulated
// application on TCP, wine having no Unix-domain sockets.
import { spawn, execFile } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after } from 'node:test';

import Ajv2020 from 'ajv/dist/2020.js';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { AjvJsonSchemaValidator } from '@modelcontextprotocol/sdk/validation/ajv';

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set; run these tests through ctest`);
  return value;
}

/// The version and commit the build was configured with, which both programs report.
export const version = required('VANTREL_VERSION');
export const commit = required('VANTREL_COMMIT');

export const programs = {
  mcp: required('VANTREL_MCP'),
  cli: required('VANTREL_CLI'),
  sim: required('ZELKOR_SIM'),
  library: required('VANTREL_SIM_LIBRARY'),
  captures: required('SIM_CAPTURES_DIR'),
};

/// The tools as the initialize era lists them: tools.json, written by scripts/tools-json from the
/// server's own answer and reviewed in each change's diff.
export const listedTools = JSON.parse(readFileSync(new URL('./tools.json', import.meta.url), 'utf8'));

/// Why the tests that need Node.js 20 or later (the v2 client, the conformance suite) are skipped
/// here, or false where they run.
export const withoutNode20 =
  Number(process.versions.node.split('.')[0]) >= 20 ? false : `needs Node.js 20 or later; this is ${process.version}`;

const wine = process.env.VANTREL_WINE;
/// Whether the programs under test are Windows programs, for what Windows does its own way.
export const windows = Boolean(wine);

/// The command and arguments that run `program` with `args`, and the environment it gets from
/// `env`: for a Windows program under wine, a TMPDIR given becomes its TEMP through
/// VANTREL_WINE_TEMP (wine keeps its own server in TMPDIR).
export function onTarget(program, args, env = process.env) {
  if (!windows) return { command: program, args, env };
  const command = { command: wine, args: [program, ...args], env };
  if (env.TMPDIR === process.env.TMPDIR) return command;
  command.env = { ...env, TMPDIR: process.env.TMPDIR, VANTREL_WINE_TEMP: env.TMPDIR };
  if (process.env.TMPDIR === undefined) delete command.env.TMPDIR;
  return command;
}

/// Standard error as the tests compare it: Windows ends its lines, text for people, in "\r\n".
export function normalLineEnds(text) {
  return windows ? text.replaceAll('\r\n', '\n') : text;
}

/// A path as a Windows program under wine sees it (Z: is /), for the texts in which the
/// program shows paths of its own making; else the path as it is.
export function targetPath(unixPath) {
  return windows ? `Z:${unixPath.replaceAll('/', '\\')}` : unixPath;
}

/// Runs `program` to its end: its exit code, standard output and standard error.
export function run(program, args, env = process.env) {
  const target = onTarget(program, args, env);
  return new Promise((resolve) =>
    execFile(target.command, target.args, { env: target.env }, (error, stdout, stderr) =>
      resolve({ code: error ? error.code : 0, stdout, stderr: normalLineEnds(stderr) }),
    ),
  );
}

/// A draft 2020-12 validator that knows the integer and number formats the
/// schemas name, in strict mode so that a keyword it does not know fails.
export function ajv2020() {
  const ajv = new Ajv2020({ strict: true, allowUnionTypes: true, allErrors: true });
  for (const format of ['uint', 'uint32', 'uint64', 'int64', 'double']) ajv.addFormat(format, true);
  return ajv;
}

/// Both validators the results must satisfy: the SDK's own default and ours.
class BothValidators {
  constructor() {
    this.sdk = new AjvJsonSchemaValidator();
    this.draft2020 = new AjvJsonSchemaValidator(ajv2020());
    this.validated = [];
  }

  getValidator(schema) {
    const sdk = this.sdk.getValidator(schema);
    const draft2020 = this.draft2020.getValidator(schema);
    return (input) => {
      for (const [name, validate] of [['draft-07', sdk], ['draft 2020-12', draft2020]]) {
        const result = validate(input);
        if (!result.valid) return { ...result, errorMessage: `${name}: ${result.errorMessage}` };
      }
      this.validated.push(input);
      return { valid: true, data: input, errorMessage: undefined };
    };
  }
}

// A port of 127.0.0.1 that nothing listens on just now.
async function freePort() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

/// A fresh private directory, and the place of a simulated application: a socket in the
/// directory, or for Windows programs a TCP address with a secret of its own.
export async function simDirectory() {
  const directory = mkdtempSync(path.join(tmpdir(), 'vantrel-mcp-test-'));
  const socket = windows
    ? `tcp:127.0.0.1:${await freePort()}:${randomBytes(16).toString('hex')}`
    : path.join(directory, 'sim.sock');
  return { directory, socket };
}

/// A simulated application at a place simDirectory gave, by default a fresh one.
export async function startSim(args = [], place = undefined) {
  const { directory, socket } = place ?? (await simDirectory());
  // For TCP, the address goes in by ZELKOR_SIM_SOCKET and is printed back once it listens.
  const child = windows
    ? spawn(programs.sim, ['--wine-prefix', process.env.WINEPREFIX, ...args], {
        stdio: ['ignore', 'pipe', 'inherit'],
        env: { ...process.env, ZELKOR_SIM_SOCKET: socket },
      })
    : spawn(programs.sim, ['--socket', socket, ...args], { stdio: ['ignore', 'ignore', 'inherit'] });
  let printed = '';
  child.stdout?.on('data', (chunk) => (printed += chunk));
  const deadline = Date.now() + 20000;
  while (windows ? !printed.endsWith('\n') : !existsSync(socket)) {
    if (child.exitCode !== null) throw new Error(`zelkor-sim exited with status ${child.exitCode}`);
    if (Date.now() > deadline) throw new Error('zelkor-sim did not come up within 20 s');
    await sleep(5);
  }
  return {
    directory,
    socket,
    env: { ...process.env, ZELKOR_SIM_SOCKET: socket },
    /// Sends one command with the command-line tool, as a second client would.
    async raw(command) {
      const { code, stderr } = await run(programs.cli, ['raw', command], this.env);
      if (code !== 0) throw new Error(`vantrel raw ${command}: ${stderr}`);
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        const exited = new Promise((resolve) => child.once('exit', resolve));
        // Sent again until it has ended: under ThreadSanitizer a signal that
        // comes just as the sim enters poll() is held back until poll() returns.
        const again = setInterval(() => child.kill('SIGTERM'), 500);
        child.kill('SIGTERM');
        await exited;
        clearInterval(again);
      }
      rmSync(directory, { recursive: true, force: true });
    },
  };
}

/// An SDK client connected to a fresh vantrel-mcp.
export async function connect(sim, args = []) {
  const validators = new BothValidators();
  const client = new Client({ name: 'vantrel-e2e', version: '1.0.0' }, { jsonSchemaValidator: validators });
  const transport = new StdioClientTransport({ ...onTarget(programs.mcp, args, sim.env), stderr: 'pipe' });
  await client.connect(transport);
  // The SDK validates a tool's results only once it has seen the tool listed.
  await client.listTools();
  return { client, validators, close: () => client.close() };
}

/// The structured result of a successful call and the content items after
/// its text, after checking its envelope: first one text item holding the same
/// record as compact JSON, then images only, and both validators having passed
/// the record against the tool's output schema.
export async function callResult(mcp, name, args = {}) {
  const result = await mcp.client.callTool({ name, arguments: args });
  if (result.isError !== false) throw new Error(`${name}: isError ${result.isError}`);
  const types = result.content.map((item) => item.type);
  if (types[0] !== 'text' || types.slice(1).some((type) => type !== 'image')) {
    throw new Error(`${name}: content ${JSON.stringify(types)}`);
  }
  if (result.content[0].text.includes('\n')) throw new Error(`${name}: text is not compact`);
  if (JSON.stringify(JSON.parse(result.content[0].text)) !== JSON.stringify(result.structuredContent)) {
    throw new Error(`${name}: text ${result.content[0].text} differs from the structured content`);
  }
  if (mcp.validators.validated.at(-1) !== result.structuredContent) throw new Error(`${name}: not validated`);
  return { record: result.structuredContent, attached: result.content.slice(1) };
}

/// The structured result of a successful call (callResult).
export async function callOk(mcp, name, args = {}) {
  return (await callResult(mcp, name, args)).record;
}

/// The JSON-RPC error a call was answered with.
export async function callError(client, name, args) {
  try {
    const result = await client.callTool({ name, arguments: args });
    throw new Error(`${name} succeeded: ${JSON.stringify(result)}`);
  } catch (error) {
    if (error.code === undefined) throw error;
    return { code: error.code, message: error.message.replace(/^MCP error -?\d+: /, ''), data: error.data };
  }
}

/// vantrel-mcp as a bare process, for what the SDK would not send.
// Servers still running when a file's tests end, which happens only after a
// failed assertion: killed, so that they don't hold the test run open.
const running = new Set();
after(() => {
  for (const child of running) child.kill();
});

export function spawnServer(sim, args = []) {
  const target = onTarget(programs.mcp, args, sim.env);
  const child = spawn(target.command, target.args, { env: target.env, stdio: ['pipe', 'pipe', 'pipe'] });
  running.add(child);
  child.once('exit', () => running.delete(child));
  const lines = [];
  const waiters = [];
  let buffer = '';
  let stderr = '';
  let stdout = '';
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk) => {
    stdout += chunk;
    buffer += chunk;
    for (let end; (end = buffer.indexOf('\n')) >= 0; buffer = buffer.slice(end + 1)) {
      lines.push(JSON.parse(buffer.slice(0, end)));
      for (const waiter of waiters.splice(0)) waiter();
    }
  });
  let ended = false;
  child.stdout.on('close', () => {
    ended = true;
    for (const waiter of waiters.splice(0)) waiter();
  });
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  return {
    child,
    lines,
    exited,
    stderr: () => normalLineEnds(stderr),
    /// Standard output as it came, byte for byte.
    stdout: () => stdout,
    send(message) {
      child.stdin.write((typeof message === 'string' ? message : JSON.stringify(message)) + '\n');
    },
    /// The first message written that `match` accepts, waiting for it.
    async reply(match) {
      for (;;) {
        const found = lines.find(match);
        if (found) return found;
        if (ended) throw new Error(`vantrel-mcp ended without the awaited message; stderr: ${stderr}`);
        await new Promise((resolve) => waiters.push(resolve));
      }
    },
  };
}

export const initialize = {
  jsonrpc: '2.0',
  id: 0,
  method: 'initialize',
  params: { protocolVersion: '2025-11-25', capabilities: {}, clientInfo: { name: 'raw', version: '1' } },
};

/// The notification that completes the initialisation exchange.
export const initialized = { jsonrpc: '2.0', method: 'notifications/initialized' };

/// A bare vantrel-mcp (spawnServer) once initialised, and `call(id, name, args, _meta)`, which
/// sends it a tools/call.
export async function initializedServer(sim, args = []) {
  const server = spawnServer(sim, args);
  server.send(initialize);
  await server.reply((m) => m.id === 0);
  server.send(initialized);
  const call = (id, name, toolArgs, _meta) =>
    server.send({ jsonrpc: '2.0', id, method: 'tools/call', params: { name, arguments: toolArgs, ...(_meta ? { _meta } : {}) } });
  return { server, call };
}

/// vantrel-mcp serving HTTP (`--http 0` unless `args` name the address), once it has said
/// where it listens: its URL, and the process.
export async function startHttpServer(sim, args = [], env = sim.env) {
  const target = onTarget(programs.mcp, args.includes('--http') ? args : ['--http', '0', ...args], env);
  const child = spawn(target.command, target.args, { env: target.env, stdio: ['ignore', 'ignore', 'pipe'] });
  running.add(child);
  child.once('exit', () => running.delete(child));
  let stderr = '';
  child.stderr.setEncoding('utf8');
  const url = await new Promise((resolve, reject) => {
    child.stderr.on('data', (chunk) => {
      stderr += chunk;
      const listening = /^listening on (http:\/\/\S+)\r?$/m.exec(stderr);
      if (listening) resolve(new URL(listening[1]));
    });
    child.once('exit', (code) => reject(new Error(`vantrel-mcp --http exited with status ${code}: ${stderr}`)));
  });
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  return {
    url,
    child,
    stderr: () => normalLineEnds(stderr),
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill();
        await exited;
      }
    },
  };
}
