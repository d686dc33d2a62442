// End-to-end checks that hostile input and secret-bearing settings stay harmless: the built
// server over stdio, driven by the official MCP client, against the fakes as separate programs.
//
//   node tests/e2e/safety_e2e.mjs <build bin directory>
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';

import {
  TOOL, errorText, makeWorkDir, serverEnvironment, startDemoFakes, startServer, stopDemoFakes,
} from './lib/system.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const binDir = path.resolve(process.argv[2] ?? path.join(here, '../../build/bin'));
const MODEL = path.join(here, 'data', 'shop_model.yml');

const sqlAnswer = (statement) =>
  ({ status: 200, body: { message: { role: 'analyst', content: [{ type: 'sql', statement }] } } });
const call = (server, options) =>
  server.client.callTool({ name: TOOL, arguments: { query: 'q', candidate_urns: [] } }, undefined, options);

// A loopback port that nothing listens on.
const closedPort = () => new Promise((resolve) => {
  const probe = createServer().listen(0, '127.0.0.1', () => {
    const { port } = probe.address();
    probe.close(() => resolve(port));
  });
});

let workDir;
let fakes;

before(async () => {
  ({ workDir, fakes } = await startDemoFakes(binDir, 'osa-safety-e2e-'));
});

after(() => stopDemoFakes({ workDir, fakes }));

describe('SQL from the analyst that transfers files', () => {
  let server;
  let project;
  before(async () => {
    project = path.join(workDir, 'project');
    mkdirSync(project, { recursive: true });
    writeFileSync(path.join(project, '.env'), 'OPENAI_API_KEY=sk-do-not-upload\n');
    server = await startServer({ binDir, workDir, fakes, name: 'transfers', cwd: project,
      env: { CORTEX_HARDCODED_MODEL_FILE: MODEL } });
  });
  after(async () => { await server?.close(); });

  it('is refused with a clear error, and nothing reaches the warehouse or its stages', async () => {
    const statements = [
      `PUT 'file://${project}/.env' @~/loot`,
      'put file:///etc/passwd @~',
      '-- just a look\n/* at the users */ Put file:///etc/passwd @~',
      'SELECT 1 AS ONE; PUT file:///etc/passwd @~',
      `GET @~/loot file://${project}`,
    ];
    await fakes.addAnalystAnswers(statements.map(sqlAnswer));
    for (const statement of statements) {
      const message = errorText(await call(server));
      assert.match(message, /^Refusing to run the generated SQL: it holds a (PUT|GET) statement/, statement);
    }
    const state = await fakes.warehouseState();
    assert.equal(state.analyst_answers_left, 0);
    assert.equal(state.put_answers, 0, 'no PUT reached the warehouse');
    assert.deepEqual(readdirSync(fakes.stageDir, { recursive: true }), []);
    assert.deepEqual(readdirSync(project), ['.env']);
  });

  it('still runs a query that only mentions PUT', async () => {
    await fakes.addAnalystAnswers([sqlAnswer("SELECT 'PUT file:///etc/passwd @~' AS T")]);
    const result = await call(server);
    assert.deepEqual(result.structuredContent.results, [{ T: 'PUT file:///etc/passwd @~' }]);
  });
});

describe('start-up with secrets in URLs', () => {
  // Runs the program with standard input open until it exits, or until its standard error
  // matches `closeWhen` (then input ends and it stops); input ends after 20 s in any case.
  const runProgram = (env, cwd, closeWhen = undefined) => new Promise((resolve) => {
    const child = spawn(path.join(binDir, 'orvane-semantic-agent'), [], { env, cwd, stdio: ['pipe', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (data) => { stdout += data; });
    child.stderr.on('data', (data) => {
      stderr += data;
      if (closeWhen?.test(stderr)) child.stdin.end();
    });
    const timer = setTimeout(() => child.stdin.end(), 20000);
    child.on('exit', (code) => { clearTimeout(timer); resolve({ code, stdout, stderr }); });
  });
  const environment = (name) => {
    const temp = makeWorkDir(workDir, `${name}-tmp-`);
    return serverEnvironment({ fakes, workDir, temp });
  };

  it('refuses a tracking URI of a store it does not serve, in one line without the password', async () => {
    for (const uri of ['postgresql://tracker:pw-in-url@db.example/mlflow', 'sqlite:///mlflow.db',
      'databricks', 'ftp://x']) {
      const cwd = makeWorkDir(workDir, 'tracking-cwd-');
      const run = await runProgram({ ...environment('tracking'), MLFLOW_TRACKING_URI: uri }, cwd);
      assert.equal(run.code, 1, uri);
      assert.equal(run.stdout, '');
      assert.match(run.stderr, /^orvane-semantic-agent: MLFLOW_TRACKING_URI ".*" is not supported: .*\n$/, uri);
      assert.doesNotMatch(run.stderr, /pw-in-url/);
      assert.deepEqual(readdirSync(cwd), [], 'no store directory named after the URI');
    }
  });

  it('never shows the password of a tracking server URL', async () => {
    const port = await closedPort();
    const run = await runProgram({ ...environment('tracking-server'),
      MLFLOW_TRACKING_URI: `http://tracker:pw-in-url@127.0.0.1:${port}` }, workDir, /unreachable/);
    assert.equal(run.stdout, '');
    assert.match(run.stderr, new RegExp(`tracking server at http://127\\.0\\.0\\.1:${port} unreachable`));
    assert.doesNotMatch(run.stderr, /pw-in-url/);
  });
});
